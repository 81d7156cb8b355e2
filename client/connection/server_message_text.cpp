// The text form of a server message, for the protocol error that shows what came instead of
// an answer to the authentication.

#include <charconv>

#include <fmt/format.h>

#include "client/connection/server_message.hpp"
#include "client/core/quoted_text.hpp"

namespace hushmark::client {

namespace {

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

// The shortest fixed-point form that reads back as the same value; a whole number keeps its
// point and one zero, so a count of seconds never looks like an integer field.
std::string number_text(double value) {
  char buffer[512];
  auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (error != std::errc{}) return fmt::format("{}", value);
  std::string text(buffer, end);
  if (text.find('.') == std::string::npos && text.find_first_of("0123456789") != std::string::npos)
    text += ".0";
  return text;
}

std::string bool_text(bool value) {
  return value ? "true" : "false";
}

std::string word_text(const Word& w) {
  return fmt::format("Word {{ text: {}, start_sec: {}, end_sec: {}, profane: {} }}",
                     quoted_text(w.text), number_text(w.start_sec), number_text(w.end_sec),
                     bool_text(w.profane));
}

}  // namespace

std::string to_string(const ServerMessage& message) {
  return std::visit(
      Overloaded{
          [](const ServerMessage::AuthOk& m) {
            return fmt::format("AuthOk {{ tier: {}, remaining_seconds: {}, progress: {} }}",
                               quoted_text(m.tier), number_text(m.remaining_seconds),
                               bool_text(m.progress));
          },
          [](const ServerMessage::AuthError& m) {
            return fmt::format("AuthError {{ code: {}, message: {} }}",
                               m.code ? quoted_text(*m.code) : std::string("none"),
                               quoted_text(m.message));
          },
          [](const ServerMessage::Words& m) {
            std::string words;
            for (const auto& w : m.words) {
              if (!words.empty()) words += ", ";
              words += word_text(w);
            }
            return fmt::format("Words {{ words: [{}] }}", words);
          },
          [](const ServerMessage::QuotaWarning& m) {
            return fmt::format("QuotaWarning {{ remaining_seconds: {} }}",
                               number_text(m.remaining_seconds));
          },
          [](const ServerMessage::QuotaExceeded&) { return std::string("QuotaExceeded"); },
          [](const ServerMessage::Progress& m) {
            return fmt::format("Progress {{ heard_sec: {} }}", number_text(m.heard_sec));
          },
          [](const ServerMessage::Unknown&) { return std::string("Unknown"); },
      },
      message.value);
}

}  // namespace hushmark::client
