// The tables of the community endpoints (migration of the server's schema).
extern const char* const kZovCommunitySchema;
const char* const kZovCommunitySchema = R"SQL(
SELECT 1;
)SQL";
