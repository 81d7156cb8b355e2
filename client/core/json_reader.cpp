/*
 * Reads JSON text against a schema and yields either a tree of values or an error with a message,
 * line and column. The parser reports events to a handler that keeps a stack of open containers
 * and asks the schema of the top one what the next value must be. An accepted value is stored in
 * the top container, or becomes the result when the stack is empty; a closing container is popped
 * first and then stored in its parent the same way. The first mismatch stops the parse, and its
 * message is preferred over the parser's own. Callers then look fields up by key in the finished
 * objects, with fallbacks for what is absent or of another kind.
 */
#include "client/core/json_reader.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

#include <fmt/format.h>
#include <boost/json/basic_parser_impl.hpp>

namespace hushmark::client {

namespace {

using Node = JsonSchema::Node;
using NodePtr = std::shared_ptr<const Node>;

NodePtr make_node(JsonType type) {
  auto node = std::make_shared<Node>();
  node->type = type;
  return node;
}

// Supplies the "expected ..." half of a type error. An Any target accepts whatever arrives, so the
// handler returns before it would ask for that text.
std::string_view expected_text(const Node& node) {
  switch (node.type) {
    case JsonType::String:
      return node.nullable ? "a string or null" : "a string";
    case JsonType::Integer:
      return node.nullable ? "an integer or null" : "an integer";
    case JsonType::Unsigned:
      return node.nullable ? "an unsigned integer or null" : "an unsigned integer";
    case JsonType::Number:
      return node.nullable ? "a number or null" : "a number";
    case JsonType::Bool:
      return node.nullable ? "a boolean or null" : "a boolean";
    case JsonType::Object:
      if (node.array_form)
        return node.nullable ? "an object, an array or null" : "an object or an array";
      return node.nullable ? "an object or null" : "an object";
    case JsonType::Array:
      return node.nullable ? "an array or null" : "an array";
    case JsonType::Any:
      return "any value";
  }
  return "a value";
}

// One open object or array on the way down.
struct Frame {
  // Tuple is an object schema being filled by position from a JSON array. Skip stands for a whole
  // ignored subtree, however deeply nested, so containers inside it push no frames of their own.
  enum class Kind { Object, Tuple, Array, Skip };
  Kind kind;
  NodePtr schema;                 // Object, Tuple: the object schema; Array: the array schema
  std::vector<JsonValue> values;  // Object, Tuple: by field index; Array: the elements
  // Runs parallel to values for Object and Tuple and tells a field that never arrived from one
  // delivered as null. It stays empty for Array and Skip.
  std::vector<bool> present;
  std::size_t position = 0;    // Tuple: next element index
  long current = -1;           // Object: field index of the pending value, -1 = skip it
  std::size_t skip_depth = 0;  // Skip: nested containers still open
};

// Event sink for basic_parser. A callback returns true to go on, or false with ec set to stop.
// Long tokens come in pieces: the _part callbacks carry the earlier ones and the final callback
// the last, so both append to the same buffer, which must be empty again before the next token.
class Handler {
 public:
  // basic_parser requires these four limits; the largest size_t leaves sizes effectively
  // unlimited. Nesting is bounded separately, by max_depth in read.
  static constexpr std::size_t max_array_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_object_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_string_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_key_size = static_cast<std::size_t>(-1);

  explicit Handler(NodePtr root) : root_(std::move(root)) {}

  bool on_document_begin(boost::json::error_code&) { return true; }
  bool on_document_end(boost::json::error_code&) { return true; }

  bool on_object_begin(boost::json::error_code& ec) {
    if (skipping()) return open_skip();
    auto target = next_schema(ec);
    // next_schema returns nullptr both for a failure and for a value to skip, so ec has to be
    // tested before the pointer.
    if (ec) return false;
    if (!target) return open_skip();
    if (target->type == JsonType::Any) return open_skip(true);
    if (target->type != JsonType::Object) return type_error(ec, "an object", *target);
    Frame f{Frame::Kind::Object, target, {}, {}, 0, -1, 0};
    // Sized up front because deliver assigns by field index, and keys may come in any order.
    f.values.resize(target->fields.size());
    f.present.assign(target->fields.size(), false);
    stack_.push_back(std::move(f));
    return true;
  }

  bool on_object_end(std::size_t, boost::json::error_code& ec) {
    if (close_skip()) return true;
    // The frame must be off the stack before finish_fields runs, since that delivers the finished
    // object into whatever frame is then on top, which has to be the parent.
    Frame f = std::move(stack_.back());
    stack_.pop_back();
    return finish_fields(std::move(f), ec);
  }

  bool on_array_begin(boost::json::error_code& ec) {
    if (skipping()) return open_skip();
    auto target = next_schema(ec);
    if (ec) return false;
    if (!target) return open_skip();
    if (target->type == JsonType::Any) return open_skip(true);
    if (target->type == JsonType::Array) {
      stack_.push_back(Frame{Frame::Kind::Array, target, {}, {}, 0, -1, 0});
      return true;
    }
    // An object schema with the array form also takes a JSON array: with fields a and b, [1, 2]
    // gives a = 1 and b = 2. The closing bracket ends in finish_fields, so the caller gets the
    // same JsonObject either way.
    if (target->type == JsonType::Object && target->array_form) {
      Frame f{Frame::Kind::Tuple, target, {}, {}, 0, -1, 0};
      f.values.resize(target->fields.size());
      f.present.assign(target->fields.size(), false);
      stack_.push_back(std::move(f));
      return true;
    }
    return type_error(ec, "an array", *target);
  }

  bool on_array_end(std::size_t, boost::json::error_code& ec) {
    if (close_skip()) return true;
    Frame f = std::move(stack_.back());
    stack_.pop_back();
    if (f.kind == Frame::Kind::Array) return deliver(JsonValue(std::move(f.values)), ec);
    return finish_fields(std::move(f), ec);
  }

  bool on_key_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    // Keys inside a skipped container are not collected, which leaves key_ empty for the next key
    // that counts.
    if (!skipping()) key_.append(s.data(), s.size());
    return true;
  }

  bool on_key(boost::json::string_view s, std::size_t, boost::json::error_code& ec) {
    if (skipping()) return true;
    key_.append(s.data(), s.size());
    Frame& f = stack_.back();
    // An unknown key leaves this at -1, and next_schema then answers nullptr, so the value that
    // follows is dropped without an error.
    f.current = -1;
    const auto& fields = f.schema->fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].key == key_) {
        // The flag is set when a value is delivered, so a second occurrence of a known key is
        // caught here, before its value is read. Repeated unknown keys pass, as their values are
        // dropped anyway.
        if (f.present[i]) {
          key_.clear();
          return fail(ec, fmt::format("duplicate field \"{}\"", fields[i].key));
        }
        f.current = static_cast<long>(i);
        break;
      }
    }
    key_.clear();
    return true;
  }

  bool on_string_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    if (!skipping()) text_.append(s.data(), s.size());
    return true;
  }

  bool on_string(boost::json::string_view s, std::size_t, boost::json::error_code& ec) {
    if (skipping()) return true;
    text_.append(s.data(), s.size());
    std::string value = std::move(text_);
    // A moved-from string has an unspecified value, so it is emptied explicitly before the next
    // string appends to it.
    text_.clear();
    return scalar(ec, "a string", [&](const Node& n) -> std::optional<JsonValue> {
      if (n.type == JsonType::String) return JsonValue(std::move(value));
      return std::nullopt;
    });
  }

  // The parser's own conversion of a long decimal can be an ulp off; the text is kept so that
  // a floating-point number is read from it correctly rounded.
  bool on_number_part(boost::json::string_view s, boost::json::error_code&) {
    // Collected even while skipping. Each of the final number callbacks therefore clears the
    // buffer before scalar can return early; otherwise the digits would run into the next number.
    number_text_.append(s.data(), s.size());
    return true;
  }

  bool on_int64(std::int64_t i, boost::json::string_view, boost::json::error_code& ec) {
    number_text_.clear();
    // The schema, not the literal, decides the stored kind: 5 becomes a signed integer, an
    // unsigned one or 5.0. For an Unsigned field, -1 gives "invalid type: an integer, expected an
    // unsigned integer".
    return scalar(ec, "an integer", [&](const Node& n) -> std::optional<JsonValue> {
      switch (n.type) {
        case JsonType::Integer:
          return JsonValue(i);
        case JsonType::Unsigned:
          if (i >= 0) return JsonValue(static_cast<std::uint64_t>(i));
          return std::nullopt;
        case JsonType::Number:
          return JsonValue(static_cast<double>(i));
        default:
          return std::nullopt;
      }
    });
  }

  // Only integers past the signed range arrive here, so "an integer" alone would contradict an
  // integer field's "expected an integer".
  bool on_uint64(std::uint64_t u, boost::json::string_view, boost::json::error_code& ec) {
    number_text_.clear();
    return scalar(ec, "an integer beyond the signed 64-bit range",
                  [&](const Node& n) -> std::optional<JsonValue> {
                    // There is no Integer case because the value cannot fit: 9223372036854775808
                    // is one more than the largest signed 64-bit integer.
                    switch (n.type) {
                      case JsonType::Unsigned:
                        return JsonValue(u);
                      case JsonType::Number:
                        return JsonValue(static_cast<double>(u));
                      default:
                        return std::nullopt;
                    }
                  });
  }

  // Integer literals too large even for 64 unsigned bits, such as 18446744073709551616, also
  // arrive here. An Integer or Unsigned field therefore rejects them as floating-point numbers.
  bool on_double(double approximate, boost::json::string_view s, boost::json::error_code& ec) {
    number_text_.append(s.data(), s.size());
    const double d = correctly_rounded(number_text_, approximate);
    number_text_.clear();
    // The parser turns a literal beyond the range of a double into an infinity; no reader
    // wants that as a value, so such a number in a field that is read fails the text.
    if (!std::isfinite(d)) {
      // Going through scalar with a converter that refuses everything keeps the skip and Any rules
      // in force: 1e400 under an unknown key is still ignored, while in a Number field it is an
      // error.
      return scalar(ec, "a number out of range",
                    [](const Node&) -> std::optional<JsonValue> { return std::nullopt; });
    }
    return scalar(ec, "a floating-point number", [&](const Node& n) -> std::optional<JsonValue> {
      if (n.type == JsonType::Number) return JsonValue(d);
      return std::nullopt;
    });
  }

  bool on_bool(bool b, boost::json::error_code& ec) {
    return scalar(ec, "a boolean", [&](const Node& n) -> std::optional<JsonValue> {
      if (n.type == JsonType::Bool) return JsonValue(b);
      return std::nullopt;
    });
  }

  bool on_null(boost::json::error_code& ec) {
    return scalar(ec, "null", [&](const Node& n) -> std::optional<JsonValue> {
      // The field counts as present, so an explicit null satisfies a required nullable field.
      if (n.nullable) return JsonValue();
      return std::nullopt;
    });
  }

  bool on_comment_part(boost::json::string_view, boost::json::error_code&) { return true; }
  bool on_comment(boost::json::string_view, boost::json::error_code&) { return true; }

  const std::optional<std::string>& failure() const { return failure_; }

  // The double nearest to a JSON number's text; `fallback` (the parser's value) where the text
  // does not convert, as for a value beyond the range of a double, which the parser makes an
  // infinity.
  static double correctly_rounded(std::string_view text, double fallback) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: from_chars succeeds on a valid prefix, so the end pointer has to show
    // that the whole literal was used.
    if (error != std::errc() || end != text.data() + text.size()) return fallback;
    return value;
  }
  std::optional<JsonValue>& result() { return result_; }

 private:
  bool skipping() const { return !stack_.empty() && stack_.back().kind == Frame::Kind::Skip; }

  // `keep` marks a container accepted by an Any schema: its place gets an ignored value.
  bool open_skip(bool keep = false) {
    // Nested containers are only counted. For [[1], 2] under an unknown key, the outer bracket
    // pushes the frame with depth 0, the inner one raises it to 1, the first closing bracket
    // lowers it to 0 and the second pops the frame.
    if (skipping()) {
      ++stack_.back().skip_depth;
      return true;
    }
    Frame f{Frame::Kind::Skip, nullptr, {}, {}, 0, -1, 0};
    // In a Skip frame this field is not an index but the keep flag, which close_skip reads back.
    f.current = keep ? 1 : 0;
    stack_.push_back(std::move(f));
    return true;
  }

  // True when the closing bracket belonged to a skipped container.
  bool close_skip() {
    if (!skipping()) return false;
    Frame& f = stack_.back();
    if (f.skip_depth > 0) {
      --f.skip_depth;
      return true;
    }
    const bool keep = f.current == 1;
    stack_.pop_back();
    if (keep) {
      boost::json::error_code unused;
      // The parent is on top again after the pop, and its current or position still marks this
      // value's place, because neither moves until deliver is called.
      deliver(JsonValue(JsonValue::IgnoredValue{}), unused);
    } else if (!stack_.empty() && stack_.back().kind == Frame::Kind::Tuple) {
      ++stack_.back().position;  // a surplus element that was skipped
    }
    return true;
  }

  // The schema of the value that comes next; nullptr when it is to be skipped.
  NodePtr next_schema(boost::json::error_code& ec) {
    // Nothing is open yet, so this is the document's top-level value.
    if (stack_.empty()) return root_;
    Frame& f = stack_.back();
    switch (f.kind) {
      case Frame::Kind::Object:
        if (f.current < 0) return nullptr;
        return f.schema->fields[static_cast<std::size_t>(f.current)].schema.node_ptr();
      case Frame::Kind::Array:
        return f.schema->element->node_ptr();
      case Frame::Kind::Tuple:
        // With two fields, the third element finds position 2 and fails this test; it is then
        // skipped if surplus is allowed, or fails as "invalid length, expected at most 2
        // elements".
        if (f.position < f.schema->fields.size()) {
          return f.schema->fields[f.position].schema.node_ptr();
        }
        if (f.schema->array_form_surplus) return nullptr;
        fail(ec,
             fmt::format("invalid length, expected at most {} elements", f.schema->fields.size()));
        return nullptr;
      case Frame::Kind::Skip:
        return nullptr;
    }
    return nullptr;
  }

  // Common path for all non-container values. `found` names the value in a type error; `convert`
  // returns the value to store, or nullopt when the target does not accept it. It is called at
  // most once, which lets on_string move its text out.
  template <class Convert>
  bool scalar(boost::json::error_code& ec, std::string_view found, Convert convert) {
    if (skipping()) return true;
    auto target = next_schema(ec);
    if (ec) return false;
    if (!target) {
      if (!stack_.empty() && stack_.back().kind == Frame::Kind::Tuple) ++stack_.back().position;
      return true;
    }
    if (target->type == JsonType::Any) return deliver(JsonValue(JsonValue::IgnoredValue{}), ec);
    auto value = convert(*target);
    if (!value) return type_error(ec, found, *target);
    return deliver(std::move(*value), ec);
  }

  // Stores a finished value in the top frame. It may be called only after next_schema gave a
  // schema for that place: an Object frame then has a valid current, and a Tuple frame a position
  // within its fields.
  bool deliver(JsonValue value, boost::json::error_code&) {
    if (stack_.empty()) {
      result_ = std::move(value);
      return true;
    }
    Frame& f = stack_.back();
    switch (f.kind) {
      case Frame::Kind::Object: {
        const auto i = static_cast<std::size_t>(f.current);
        f.values[i] = std::move(value);
        f.present[i] = true;
        f.current = -1;
        return true;
      }
      case Frame::Kind::Tuple:
        f.values[f.position] = std::move(value);
        f.present[f.position] = true;
        ++f.position;
        return true;
      case Frame::Kind::Array:
        f.values.push_back(std::move(value));
        return true;
      case Frame::Kind::Skip:
        return true;
    }
    return true;
  }

  // Closes objects and tuples alike. The first absent required field in schema order is reported,
  // so [1] for required fields a and b gives: missing field "b". Absent optional fields keep a
  // default value that the present flags mask.
  bool finish_fields(Frame f, boost::json::error_code& ec) {
    const auto& fields = f.schema->fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].required && !f.present[i]) {
        return fail(ec, fmt::format("missing field \"{}\"", fields[i].key));
      }
    }
    // The object shares ownership of the schema node, since get later finds values through the
    // keys stored there.
    return deliver(JsonValue(JsonObject(f.schema, std::move(f.values), std::move(f.present))), ec);
  }

  bool type_error(boost::json::error_code& ec, std::string_view found, const Node& target) {
    return fail(ec, fmt::format("invalid type: {}, expected {}", found, expected_text(target)));
  }

  bool fail(boost::json::error_code& ec, std::string message) {
    failure_ = std::move(message);
    // The code only makes the parser stop; read reports failure_ instead of this code's own
    // message.
    ec = boost::json::make_error_code(boost::json::error::syntax);
    return false;
  }

  NodePtr root_;
  std::vector<Frame> stack_;
  std::string key_;
  std::string text_;
  std::string number_text_;  // the parts of the number being read
  std::optional<std::string> failure_;
  std::optional<JsonValue> result_;
};

JsonError error_at(std::string_view text, std::size_t offset, std::string message) {
  // Lines count from 1; the column is the 1-based byte of the line where reading stopped
  // (0 on an empty line at its end).
  if (offset > text.size()) offset = text.size();
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  // For "{", a newline, two spaces and "x", offset 4 is the x: line_start is 2, so the column is 4
  // - 2 + 1 = 3. At the end of the text there is no byte to count, so offset 5 gives column 3 as
  // well.
  std::size_t column = offset - line_start + (offset < text.size() ? 1 : 0);
  return JsonError{std::move(message), line, column};
}

std::string parser_message(const boost::json::error_code& ec) {
  // Input that ends in the middle of a document gets this error, because read tells the parser
  // that no more text follows.
  if (ec == boost::json::error::incomplete) return "EOF while parsing a value";
  return ec.message();
}

}  // namespace

NodePtr JsonSchema::node_ptr() const {
  return node_;
}

JsonSchema JsonSchema::string() {
  return JsonSchema(make_node(JsonType::String));
}
JsonSchema JsonSchema::integer() {
  return JsonSchema(make_node(JsonType::Integer));
}
JsonSchema JsonSchema::unsigned_integer() {
  return JsonSchema(make_node(JsonType::Unsigned));
}
JsonSchema JsonSchema::number() {
  return JsonSchema(make_node(JsonType::Number));
}
JsonSchema JsonSchema::boolean() {
  return JsonSchema(make_node(JsonType::Bool));
}
JsonSchema JsonSchema::any() {
  return JsonSchema(make_node(JsonType::Any));
}

// Field order matters: it fixes the element positions of the array form and which missing field is
// reported first.
JsonSchema JsonSchema::object(std::vector<JsonField> fields) {
  auto node = std::make_shared<Node>();
  node->type = JsonType::Object;
  node->fields = std::move(fields);
  return JsonSchema(std::move(node));
}

JsonSchema JsonSchema::array(JsonSchema element) {
  auto node = std::make_shared<Node>();
  node->type = JsonType::Array;
  node->element = std::move(element);
  return JsonSchema(std::move(node));
}

// Works on a copy of the node, so schemas that share the original stay as strict as they were.
JsonSchema JsonSchema::or_null() const {
  auto node = std::make_shared<Node>(*node_);
  node->nullable = true;
  return JsonSchema(std::move(node));
}

// The flags are consulted only for object nodes. With allow_surplus, elements past the last field
// are skipped instead of failing the text.
JsonSchema JsonSchema::or_array_form(bool allow_surplus) const {
  auto node = std::make_shared<Node>(*node_);
  node->array_form = true;
  node->array_form_surplus = allow_surplus;
  return JsonSchema(std::move(node));
}

JsonObject::JsonObject(std::shared_ptr<const JsonSchema::Node> schema,
                       std::vector<JsonValue> values, std::vector<bool> present)
    : schema_(std::move(schema)), values_(std::move(values)), present_(std::move(present)) {}

// Gives nullptr both for a key the schema does not know and for a field that did not arrive. The
// pointer refers into this object, so it must not outlive it.
const JsonValue* JsonObject::get(std::string_view key) const {
  if (!schema_) return nullptr;
  for (std::size_t i = 0; i < schema_->fields.size(); ++i) {
    if (schema_->fields[i].key == key) return present_[i] ? &values_[i] : nullptr;
  }
  return nullptr;
}

std::string JsonObject::string_or(std::string_view key, std::string fallback) const {
  const JsonValue* v = get(key);
  if (v == nullptr || v->kind() != JsonValue::Kind::String) return fallback;
  return v->as_string();
}

// The kind has to match exactly, with no conversion here: a field holding an unsigned or
// floating-point value yields the fallback. The same holds for the other _or accessors, so the
// accessor must fit the type declared in the schema.
std::int64_t JsonObject::integer_or(std::string_view key, std::int64_t fallback) const {
  const JsonValue* v = get(key);
  if (v == nullptr || v->kind() != JsonValue::Kind::Integer) return fallback;
  return v->as_integer();
}

std::uint64_t JsonObject::unsigned_or(std::string_view key, std::uint64_t fallback) const {
  const JsonValue* v = get(key);
  if (v == nullptr || v->kind() != JsonValue::Kind::Unsigned) return fallback;
  return v->as_unsigned();
}

double JsonObject::number_or(std::string_view key, double fallback) const {
  const JsonValue* v = get(key);
  if (v == nullptr || v->kind() != JsonValue::Kind::Number) return fallback;
  return v->as_number();
}

bool JsonObject::bool_or(std::string_view key, bool fallback) const {
  const JsonValue* v = get(key);
  if (v == nullptr || v->kind() != JsonValue::Kind::Bool) return fallback;
  return v->as_bool();
}

// Borrows from this object, like get; nullptr covers absent and of another kind alike.
const JsonObject* JsonObject::object(std::string_view key) const {
  const JsonValue* v = get(key);
  if (v == nullptr || v->kind() != JsonValue::Kind::Object) return nullptr;
  return &v->as_object();
}

const std::vector<JsonValue>* JsonObject::array(std::string_view key) const {
  const JsonValue* v = get(key);
  if (v == nullptr || v->kind() != JsonValue::Kind::Array) return nullptr;
  return &v->as_array();
}

// Unlike string_or, this lets the caller tell an empty string from a field that is absent or not a
// string.
std::optional<std::string> JsonObject::optional_string(std::string_view key) const {
  const JsonValue* v = get(key);
  if (v == nullptr || v->kind() != JsonValue::Kind::String) return std::nullopt;
  return v->as_string();
}

std::string to_string(const JsonError& error) {
  return fmt::format("{} at line {} column {}", error.message, error.line, error.column);
}

std::string JsonError::description() const {
  return to_string(*this);
}

std::expected<JsonValue, JsonError> JsonReader::read(std::string_view text,
                                                     const JsonSchema& schema) {
  boost::json::parse_options options;
  // Deeper nesting is refused by the parser itself, so it also bounds containers the schema would
  // skip.
  options.max_depth = 64;
  // Arguments after the options are forwarded to the Handler constructor.
  boost::json::basic_parser<Handler> parser(options, schema.node_ptr());
  boost::json::error_code ec;
  std::size_t consumed = 0;
  try {
    // The first argument says that no further text follows, so a truncated document is an error
    // and not a pause.
    consumed = parser.write_some(false, text.data(), text.size(), ec);
  } catch (const std::exception& e) {
    // Only allocation can throw here.
    return std::unexpected(error_at(text, 0, e.what()));
  }
  if (ec) {
    std::string message =
        parser.handler().failure() ? *parser.handler().failure() : parser_message(ec);
    return std::unexpected(error_at(text, consumed, std::move(message)));
  }
  // write_some stops after one complete document and does not treat leftover text as an error, so
  // input such as {} x has to be rejected here.
  if (consumed < text.size()) {
    return std::unexpected(error_at(text, consumed, "trailing characters"));
  }
  auto& result = parser.handler().result();
  if (!result) return std::unexpected(error_at(text, consumed, "EOF while parsing a value"));
  return std::move(*result);
}

}  // namespace hushmark::client
