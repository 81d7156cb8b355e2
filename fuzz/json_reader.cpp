// The strict JSON reader with schemas that use every kind of value and form: an object with
// typed, nullable and nested fields, arrays of such objects in both their forms, and any value.
// Every text is read or refused with a positioned error; a text accepted is one Boost.JSON's
// document parser accepts too, and a value read has the kinds its schema asks for.

#include <algorithm>

#include "client/core/json_reader.hpp"
#include "fuzz/fuzz_check.hpp"
#include "fuzz/json_dom.hpp"
#include "fuzz/json_error_text.hpp"

using namespace hushmark;
using client::JsonSchema;
using client::JsonValue;

namespace {

// Built on the first call and kept for the life of the process, so the reference stays valid and
// later inputs reuse the same schema.
const JsonSchema& element_schema() {
  static const JsonSchema schema =
      JsonSchema::object({client::required("t", JsonSchema::string()),
                          client::optional("n", JsonSchema::integer().or_null()),
                          client::optional("x", JsonSchema::any())})
          .or_array_form();
  return schema;
}

// Only "s" is required, so a short input can be accepted; the other fields may be missing, and
// check_read must allow for that. Building this schema calls element_schema() first.
const JsonSchema& record_schema() {
  static const JsonSchema schema = JsonSchema::object({
      client::required("s", JsonSchema::string()),
      client::optional("i", JsonSchema::integer()),
      client::optional("u", JsonSchema::unsigned_integer().or_null()),
      client::optional("d", JsonSchema::number()),
      client::optional("b", JsonSchema::boolean()),
      client::optional("list", JsonSchema::array(element_schema())),
      client::optional("pair", JsonSchema::object({client::required("a", JsonSchema::number()),
                                                   client::optional("b", JsonSchema::string())})
                                   .or_array_form(true)
                                   .or_null()),
      client::optional("nested", JsonSchema::array(JsonSchema::array(JsonSchema::any()))),
  });
  return schema;
}

// "invalid type: {found}, expected {alternatives}": what was found is none of what was expected,
// or the text contradicts itself.
bool names_another_type(std::string_view message) {
  // Faults of other kinds pass unexamined, while a type fault without the ", expected " part
  // counts as broken. For "invalid type: null, expected string or integer", found is "null"; it is
  // compared with "string", then "integer", and the result is true. With "integer" as found, the
  // second comparison would give false.
  constexpr std::string_view kPrefix = "invalid type: ";
  constexpr std::string_view kExpected = ", expected ";
  if (!message.starts_with(kPrefix)) return true;
  message.remove_prefix(kPrefix.size());
  const std::size_t split = message.find(kExpected);
  if (split == std::string_view::npos) return false;
  const std::string_view found = message.substr(0, split);
  std::string_view alternatives = message.substr(split + kExpected.size());
  while (!alternatives.empty()) {
    // npos is the largest size_t, so min picks the nearer separator, or npos when none is left;
    // substr then takes the whole last alternative.
    std::size_t end = std::min(alternatives.find(", "), alternatives.find(" or "));
    if (alternatives.substr(0, end) == found) return false;
    if (end == std::string_view::npos) break;
    // Skips the separator too: 2 characters for ", " and 4 for " or ".
    alternatives.remove_prefix(end + (alternatives.substr(end).starts_with(", ") ? 2 : 4));
  }
  return true;
}

// An object schema passed here must be record_schema(), since the field checks below use its
// names.
void check_read(std::string_view text, const JsonSchema& schema) {
  const auto value = client::JsonReader::read(text, schema);
  if (!value) {
    fuzz::check(fuzz::is_json_error_text(to_string(value.error())),
                "a refused text's error gives its place");
    fuzz::check(names_another_type(value.error().message),
                "a type fault names a type other than those expected");
    return;
  }
  const auto document = fuzz::parse_document(text);
  // A failed check aborts, so document can be dereferenced further down.
  fuzz::check(document.has_value(), "an accepted text is well-formed JSON");
  const auto* node = schema.node_ptr().get();
  if (node->type == client::JsonType::Any) {
    fuzz::check(value->kind() == JsonValue::Kind::Ignored, "any value is accepted and not kept");
    return;
  }
  // The nullable array schema stops here, having had only its errors and well-formedness checked.
  if (node->type != client::JsonType::Object) return;
  const client::JsonObject& record = value->as_object();
  fuzz::check(record.contains("s") && record.get("s")->kind() == JsonValue::Kind::String,
              "a required field is there with its type");
  // The record schema has no array form at its top level, so an accepted text must be an object in
  // the reference document too.
  const boost::json::value* s = document->as_object().if_contains("s");
  fuzz::check(s && s->is_string() && s->get_string() == record.get("s")->as_string(),
              "a text field holds the document's text");
  if (const auto* list = record.array("list")) {
    // Elements may be written in either form, yet both must come out as objects with named fields.
    for (const JsonValue& element : *list) {
      fuzz::check(element.kind() == JsonValue::Kind::Object, "array elements have their type");
      const client::JsonObject& item = element.as_object();
      fuzz::check(item.contains("t"), "an element's required field is there");
      // A missing "n" gives no pointer and is skipped, unlike an "n" that is present and null.
      if (const JsonValue* n = item.get("n")) {
        fuzz::check(n->is_null() || n->kind() == JsonValue::Kind::Integer,
                    "a nullable field holds null or its type");
      }
    }
  }
  if (const JsonValue* pair = record.get("pair"); pair && !pair->is_null()) {
    fuzz::check(pair->as_object().contains("a"), "a pair read from either form has its field");
  }
}

}  // namespace

// One input goes through all three schemas, so a text the record schema refuses can still exercise
// the accepting path of another.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  check_read(text, record_schema());
  check_read(text, JsonSchema::any());
  check_read(text, JsonSchema::array(element_schema()).or_null());
  return 0;
}
