/*
 * Turns a session into compact JSON and back. Writing joins fixed keys with values that the JSON
 * library quotes and escapes; reading checks the text against a schema first, so the fields can
 * then be fetched without further tests.
 */
#include "client/auth/stored_session.hpp"

#include <boost/json/serialize.hpp>
#include <boost/json/string_view.hpp>

namespace hushmark::client {

std::string serialize_stored_session(const StoredSession& session) {
  std::string out = "{\"refresh_token\":";
  out += boost::json::serialize(boost::json::string_view(session.refresh_token));
  out += ",\"email\":";
  out += boost::json::serialize(boost::json::string_view(session.email));
  out += '}';
  return out;
}

std::expected<StoredSession, JsonError> read_stored_session(std::string_view text) {
  // Built on the first call and shared by later ones.
  static const JsonSchema kSchema = JsonSchema::object(
      {required("refresh_token", JsonSchema::string()), required("email", JsonSchema::string())});
  auto value = JsonReader::read(text, kSchema);
  if (!value) return std::unexpected(std::move(value.error()));
  const JsonObject& object = value->as_object();
  return StoredSession{object.string_or("refresh_token"), object.string_or("email")};
}

}  // namespace hushmark::client
