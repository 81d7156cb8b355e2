/*
 * Turns JSON text into a tree of nodes and reads typed fields out of an object. The parser calls
 * the builder's handlers, which keep the open containers on a stack; a finished value joins the
 * container on top, or becomes the root when none is open. parse_json_tree returns the root
 * together with the position of the text's end, which JsonRecord takes over for its messages. The
 * record's getters look keys up through member and differ in how they treat a missing key, a null
 * and a wrong type.
 */
#include "client/auth/json_tree.hpp"

#include <boost/json/basic_parser_impl.hpp>
#include <fmt/format.h>

namespace hushmark::client {

namespace {

namespace json = boost::json;

// The handler that Boost.JSON's basic_parser drives. The stack holds the open containers,
// outermost first, and keys has one slot per open object for the key whose value is still to come.
// Arrays get no slot: inside {"a":[{ the stack has three entries and keys has two.
struct TreeBuilder {
  // basic_parser requires these limits of its handler; the largest size_t in effect switches them
  // off.
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  std::vector<JsonNode> stack;
  std::vector<std::string> keys;
  // The parser may deliver a key or string in pieces, which are gathered here until the last one
  // arrives.
  std::string key_buffer, string_buffer;
  std::optional<JsonNode> root;
  static constexpr std::size_t kMaxDepth = 64;

  // Files a finished value under its parent. In an object it uses up the key that on_key left in
  // the last slot, so on_key must have run first.
  bool add(JsonNode node, json::error_code& ec) {
    if (stack.empty()) {
      root = std::move(node);
      return true;
    }
    auto& top = stack.back();
    if (top.type == JsonNode::Type::Object) {
      top.members.emplace_back(std::move(keys.back()), std::move(node));
      // A moved-from string has an unspecified value; clearing makes the slot empty for the next
      // key.
      keys.back().clear();
    } else {
      top.items.push_back(std::move(node));
    }
    (void)ec;
    return true;
  }
  bool open(JsonNode::Type type, json::error_code& ec) {
    if (stack.size() >= kMaxDepth) {
      ec = json::error::too_deep;
      return false;
    }
    JsonNode node;
    node.type = type;
    stack.push_back(std::move(node));
    if (type == JsonNode::Type::Object) keys.emplace_back();
    return true;
  }
  // The container and its key slot must both go before add runs, so that add sees the parent. In
  // {"a":{"b":1}} the end of the inner object uncovers the slot holding "a", and the inner object
  // is filed under it.
  bool close(json::error_code& ec) {
    JsonNode node = std::move(stack.back());
    stack.pop_back();
    if (node.type == JsonNode::Type::Object) keys.pop_back();
    return add(std::move(node), ec);
  }

  bool on_document_begin(json::error_code&) { return true; }
  bool on_document_end(json::error_code&) { return true; }
  bool on_object_begin(json::error_code& ec) { return open(JsonNode::Type::Object, ec); }
  bool on_object_end(std::size_t, json::error_code& ec) { return close(ec); }
  bool on_array_begin(json::error_code& ec) { return open(JsonNode::Type::Array, ec); }
  bool on_array_end(std::size_t, json::error_code& ec) { return close(ec); }
  bool on_key_part(json::string_view s, std::size_t, json::error_code&) {
    key_buffer.append(s.data(), s.size());
    return true;
  }
  bool on_key(json::string_view s, std::size_t, json::error_code&) {
    key_buffer.append(s.data(), s.size());
    keys.back() = std::move(key_buffer);
    key_buffer.clear();
    return true;
  }
  bool on_string_part(json::string_view s, std::size_t, json::error_code&) {
    string_buffer.append(s.data(), s.size());
    return true;
  }
  // Receives the last piece; when no parts came before, the buffer is empty and this is the whole
  // string.
  bool on_string(json::string_view s, std::size_t, json::error_code& ec) {
    string_buffer.append(s.data(), s.size());
    JsonNode node;
    node.type = JsonNode::Type::String;
    node.text = std::move(string_buffer);
    string_buffer.clear();
    return add(std::move(node), ec);
  }
  // The digits can be ignored, since the converted value arrives in one of the next three
  // handlers.
  bool on_number_part(json::string_view, json::error_code&) { return true; }
  bool on_int64(std::int64_t v, json::string_view, json::error_code& ec) {
    JsonNode node;
    node.type = JsonNode::Type::Int;
    node.int_value = v;
    return add(std::move(node), ec);
  }
  // Called for integers above the int64 range, such as 9223372036854775808. Smaller ones arrive as
  // Int even when positive, so as_u64 has to accept both types.
  bool on_uint64(std::uint64_t v, json::string_view, json::error_code& ec) {
    JsonNode node;
    node.type = JsonNode::Type::Uint;
    node.uint_value = v;
    return add(std::move(node), ec);
  }
  bool on_double(double v, json::string_view, json::error_code& ec) {
    JsonNode node;
    node.type = JsonNode::Type::Double;
    node.double_value = v;
    return add(std::move(node), ec);
  }
  bool on_bool(bool v, json::error_code& ec) {
    JsonNode node;
    node.type = JsonNode::Type::Bool;
    node.boolean = v;
    return add(std::move(node), ec);
  }
  bool on_null(json::error_code& ec) { return add(JsonNode{}, ec); }
  bool on_comment_part(json::string_view, json::error_code&) { return true; }
  bool on_comment(json::string_view, json::error_code&) { return true; }
};

std::string position_of(std::string_view text, std::size_t offset) {
  std::size_t line = 1, column = 0;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return fmt::format(" at line {} column {}", line, column);
}

// Just the four whitespace characters that JSON allows; std::isspace would accept more.
bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// Integers beyond 2^53 may be rounded. Other types give 0, so callers check is_number first where
// that matters.
double JsonNode::as_double() const {
  switch (type) {
    case Type::Int: return static_cast<double>(int_value);
    case Type::Uint: return static_cast<double>(uint_value);
    case Type::Double: return double_value;
    default: return 0;
  }
}

std::string_view json_type_name(const JsonNode& node) {
  switch (node.type) {
    case JsonNode::Type::Null: return "null";
    case JsonNode::Type::Bool: return "a boolean";
    case JsonNode::Type::String: return "a string";
    case JsonNode::Type::Int:
    case JsonNode::Type::Uint: return "an integer";
    case JsonNode::Type::Double: return "a floating-point number";
    case JsonNode::Type::Object: return "a map";
    case JsonNode::Type::Array: return "a sequence";
  }
  return "a value";
}

std::expected<JsonDocument, std::string> parse_json_tree(std::string_view text) {
  json::basic_parser<TreeBuilder> parser{json::parse_options{}};
  json::error_code ec;
  // The false says that no more input follows, so an unfinished text is an error instead of a wait
  // for the rest.
  std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
  if (ec) return std::unexpected(ec.message() + position_of(text, used));
  // The parser stops after one complete value, so whatever follows is checked here. The reported
  // position includes the offending character: for "{} x" it is column 4.
  for (std::size_t i = used; i < text.size(); ++i)
    if (!is_json_space(text[i])) return std::unexpected("trailing characters" + position_of(text, i + 1));
  auto& builder = parser.handler();
  if (!builder.root) return std::unexpected("EOF while parsing a value" + position_of(text, text.size()));
  return JsonDocument{std::move(*builder.root), position_of(text, text.size())};
}

std::expected<JsonRecord, std::string> JsonRecord::of(const JsonDocument& doc, std::string_view what) {
  if (doc.root.type != JsonNode::Type::Object)
    return std::unexpected(fmt::format("invalid type: {}, expected {}{}", json_type_name(doc.root), what,
                                       doc.end_position));
  return JsonRecord(doc.root, doc.end_position);
}

// An absent key gives a null pointer, while a JSON null gives a node of type Null. The scan goes
// on after a match to find repeats: {"a":1,"a":2} fails when "a" is asked for, but not when only
// other keys are read.
std::expected<const JsonNode*, std::string> JsonRecord::member(std::string_view key) const {
  const JsonNode* found = nullptr;
  for (const auto& [name, value] : object_->members) {
    if (name != key) continue;
    if (found) return std::unexpected(error(fmt::format("duplicate field `{}`", key)));
    found = &value;
  }
  return found;
}

// A null counts as a wrong type here, not as a missing field.
std::expected<std::string, std::string> JsonRecord::required_string(std::string_view key) const {
  auto m = member(key);
  if (!m) return std::unexpected(m.error());
  if (!*m) return std::unexpected(error(fmt::format("missing field `{}`", key)));
  if ((*m)->type != JsonNode::Type::String)
    return std::unexpected(error(fmt::format("invalid type: {}, expected a string", json_type_name(**m))));
  return (*m)->text;
}

// A missing key and a null both give an empty optional; any other non-string fails.
std::expected<std::optional<std::string>, std::string> JsonRecord::optional_string(std::string_view key) const {
  auto m = member(key);
  if (!m) return std::unexpected(m.error());
  if (!*m || (*m)->type == JsonNode::Type::Null) return std::optional<std::string>();
  if ((*m)->type != JsonNode::Type::String)
    return std::unexpected(error(fmt::format("invalid type: {}, expected a string", json_type_name(**m))));
  return std::optional<std::string>((*m)->text);
}

// Only a missing key falls back to the empty string; a null fails, unlike in optional_string.
std::expected<std::string, std::string> JsonRecord::string_or_empty(std::string_view key) const {
  auto m = member(key);
  if (!m) return std::unexpected(m.error());
  if (!*m) return std::string();
  if ((*m)->type != JsonNode::Type::String)
    return std::unexpected(error(fmt::format("invalid type: {}, expected a string", json_type_name(**m))));
  return (*m)->text;
}

// Takes integers and floating-point numbers alike. A missing key gives 0, but a null fails.
std::expected<double, std::string> JsonRecord::number_or_zero(std::string_view key) const {
  auto m = member(key);
  if (!m) return std::unexpected(m.error());
  if (!*m) return 0.0;
  if (!(*m)->is_number())
    return std::unexpected(error(fmt::format("invalid type: {}, expected a number", json_type_name(**m))));
  return (*m)->as_double();
}

namespace {

// An Int of 5 passes and -1 fails as an invalid value. A Double fails as a wrong type even when it
// is whole, such as 3.0.
std::expected<std::uint64_t, std::string> as_u64(const JsonRecord& r, const JsonNode& node) {
  if (node.type == JsonNode::Type::Uint) return node.uint_value;
  if (node.type == JsonNode::Type::Int && node.int_value >= 0) return static_cast<std::uint64_t>(node.int_value);
  if (node.type == JsonNode::Type::Int)
    return std::unexpected(r.error(fmt::format("invalid value: integer `{}`, expected u64", node.int_value)));
  return std::unexpected(r.error(fmt::format("invalid type: {}, expected u64", json_type_name(node))));
}

}  // namespace

std::expected<std::uint64_t, std::string> JsonRecord::required_u64(std::string_view key) const {
  auto m = member(key);
  if (!m) return std::unexpected(m.error());
  if (!*m) return std::unexpected(error(fmt::format("missing field `{}`", key)));
  return as_u64(*this, **m);
}

// Null is sorted out before as_u64, which would reject it; a negative number is still an error,
// not an empty result.
std::expected<std::optional<std::uint64_t>, std::string> JsonRecord::optional_u64(std::string_view key) const {
  auto m = member(key);
  if (!m) return std::unexpected(m.error());
  if (!*m || (*m)->type == JsonNode::Type::Null) return std::optional<std::uint64_t>();
  auto v = as_u64(*this, **m);
  if (!v) return std::unexpected(v.error());
  return std::optional<std::uint64_t>(*v);
}

}  // namespace hushmark::client
