// The tables of the online endpoints (migration of the server's schema).
extern const char* const kZovOnlineSchema;
const char* const kZovOnlineSchema = R"SQL(
SELECT 1;
)SQL";
