#pragma once
// Strict JSON read into a tree that keeps every object member in order, repeated keys included,
// so that a record reader can reject a key given twice. Errors name the place:
// "{what} at line L column C".

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hushmark::client {

struct JsonNode {
  enum class Type { Null, Bool, String, Int, Uint, Double, Object, Array };
  Type type = Type::Null;
  bool boolean = false;
  std::int64_t int_value = 0;
  std::uint64_t uint_value = 0;
  double double_value = 0;
  std::string text;
  std::vector<std::pair<std::string, JsonNode>> members;
  std::vector<JsonNode> items;

  bool is_number() const { return type == Type::Int || type == Type::Uint || type == Type::Double; }
  double as_double() const;
};

struct JsonDocument {
  JsonNode root;
  std::string end_position;  // " at line L column C" of the document's end, for record errors
};

// One JSON value, nothing but white space after it.
std::expected<JsonDocument, std::string> parse_json_tree(std::string_view text);

// Reads the members of one object by name, for records with a fixed set of keys.
class JsonRecord {
 public:
  // Fails unless the document is an object.
  static std::expected<JsonRecord, std::string> of(const JsonDocument& doc, std::string_view what = "a map");
  JsonRecord(const JsonNode& object, std::string position) : object_(&object), position_(std::move(position)) {}

  // The member, none when absent; an error when the key occurs twice.
  std::expected<const JsonNode*, std::string> member(std::string_view key) const;

  std::expected<std::string, std::string> required_string(std::string_view key) const;
  // Absent or null: none.
  std::expected<std::optional<std::string>, std::string> optional_string(std::string_view key) const;
  // Absent: the empty text; null or another type: an error.
  std::expected<std::string, std::string> string_or_empty(std::string_view key) const;
  // Absent: 0; any JSON number is taken with its fraction.
  std::expected<double, std::string> number_or_zero(std::string_view key) const;
  std::expected<std::uint64_t, std::string> required_u64(std::string_view key) const;
  std::expected<std::optional<std::uint64_t>, std::string> optional_u64(std::string_view key) const;

  std::string error(std::string what) const { return what + position_; }
  const std::string& position() const { return position_; }

 private:
  const JsonNode* object_;
  std::string position_;
};

std::string_view json_type_name(const JsonNode& node);

}  // namespace hushmark::client
