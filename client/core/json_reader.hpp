#pragma once
// A strict, schema-driven JSON reader. The caller declares what it expects (fields with their
// types, required or optional, null allowed or not) and gets typed values back, or a
// description of the first fault that ends in " at line {line} column {column}".
//
// Strict means: a listed key given twice, a missing required key, a value of another type,
// null where it is not allowed, and anything but white space after the value make the text
// unreadable. Keys that are not listed are skipped whatever they hold, nested values included.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>

namespace hushmark::client {

enum class JsonType {
  String,
  Integer,   // a JSON integer that fits a signed 64-bit value
  Unsigned,  // a JSON integer that fits an unsigned 64-bit value
  Number,    // any JSON number, read as a 64-bit float (integers included)
  Bool,
  Object,
  Array,
  Any,  // any value; accepted and not kept
};

struct JsonField;

// What one value must look like. Cheap to copy (shares its description).
class JsonSchema {
 public:
  static JsonSchema string();
  static JsonSchema integer();
  static JsonSchema unsigned_integer();
  static JsonSchema number();
  static JsonSchema boolean();
  static JsonSchema any();
  static JsonSchema object(std::vector<JsonField> fields);
  // Every element must match `element`.
  static JsonSchema array(JsonSchema element);

  // The same schema that also accepts null.
  JsonSchema or_null() const;
  // For an object schema: also accept an array holding the fields' values in declaration
  // order. Missing trailing elements count as missing keys; surplus elements make the text
  // unreadable unless `allow_surplus` (then they are skipped).
  JsonSchema or_array_form(bool allow_surplus = false) const;

  struct Node;
  std::shared_ptr<const Node> node_ptr() const;

 private:
  explicit JsonSchema(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

struct JsonField {
  std::string key;
  JsonSchema schema;
  bool required = true;
};

inline JsonField required(std::string key, JsonSchema schema) {
  return JsonField{std::move(key), std::move(schema), true};
}
inline JsonField optional(std::string key, JsonSchema schema) {
  return JsonField{std::move(key), std::move(schema), false};
}

struct JsonSchema::Node {
  JsonType type = JsonType::Any;
  bool nullable = false;
  bool array_form = false;
  bool array_form_surplus = false;
  std::vector<JsonField> fields;      // Object
  std::optional<JsonSchema> element;  // Array
};

class JsonValue;

// An object read against an object schema: the listed fields, by key.
class JsonObject {
 public:
  JsonObject() = default;
  JsonObject(std::shared_ptr<const JsonSchema::Node> schema, std::vector<JsonValue> values,
             std::vector<bool> present);

  // The value of a listed key, or nullptr when the key was absent (or is not listed).
  const JsonValue* get(std::string_view key) const;
  bool contains(std::string_view key) const { return get(key) != nullptr; }

  // Typed reads. An absent key or a null value gives the fallback.
  std::string string_or(std::string_view key, std::string fallback = {}) const;
  std::int64_t integer_or(std::string_view key, std::int64_t fallback = 0) const;
  std::uint64_t unsigned_or(std::string_view key, std::uint64_t fallback = 0) const;
  double number_or(std::string_view key, double fallback = 0.0) const;
  bool bool_or(std::string_view key, bool fallback = false) const;
  // nullptr when absent or null.
  const JsonObject* object(std::string_view key) const;
  const std::vector<JsonValue>* array(std::string_view key) const;
  // nullopt when absent or null.
  std::optional<std::string> optional_string(std::string_view key) const;

 private:
  std::shared_ptr<const JsonSchema::Node> schema_;
  std::vector<JsonValue> values_;
  std::vector<bool> present_;
};

class JsonValue {
 public:
  enum class Kind { Null, Bool, Integer, Unsigned, Number, String, Object, Array, Ignored };
  struct IgnoredValue {
    bool operator==(const IgnoredValue&) const = default;
  };
  using Array = std::vector<JsonValue>;

  JsonValue() = default;  // null
  explicit JsonValue(bool b) : value_(b) {}
  explicit JsonValue(std::int64_t i) : value_(i) {}
  explicit JsonValue(std::uint64_t u) : value_(u) {}
  explicit JsonValue(double d) : value_(d) {}
  explicit JsonValue(std::string s) : value_(std::move(s)) {}
  explicit JsonValue(JsonObject o) : value_(std::move(o)) {}
  explicit JsonValue(Array a) : value_(std::move(a)) {}
  explicit JsonValue(IgnoredValue i) : value_(i) {}

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool is_null() const { return kind() == Kind::Null; }

  // Each of these requires the matching kind (the schema guarantees it).
  bool as_bool() const { return std::get<bool>(value_); }
  std::int64_t as_integer() const { return std::get<std::int64_t>(value_); }
  std::uint64_t as_unsigned() const { return std::get<std::uint64_t>(value_); }
  double as_number() const { return std::get<double>(value_); }
  const std::string& as_string() const { return std::get<std::string>(value_); }
  const JsonObject& as_object() const { return std::get<JsonObject>(value_); }
  const Array& as_array() const { return std::get<Array>(value_); }

 private:
  std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string, JsonObject,
               Array, IgnoredValue>
      value_;
};

struct JsonError {
  std::string message;  // the fault alone
  std::size_t line = 0;
  std::size_t column = 0;

  std::string description() const;  // the same as to_string
};

// "{message} at line {line} column {column}"
std::string to_string(const JsonError& error);

class JsonReader {
 public:
  // Reads the whole text as one value of `schema`.
  static std::expected<JsonValue, JsonError> read(std::string_view text, const JsonSchema& schema);
};

}  // namespace hushmark::client

template <>
struct fmt::formatter<hushmark::client::JsonError> : fmt::formatter<std::string_view> {
  auto format(const hushmark::client::JsonError& error, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(hushmark::client::to_string(error), ctx);
  }
};
