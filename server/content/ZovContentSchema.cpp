// The tables of the content endpoints (migration of the server's schema).
extern const char* const kZovContentSchema;
const char* const kZovContentSchema = R"SQL(
SELECT 1;
)SQL";
