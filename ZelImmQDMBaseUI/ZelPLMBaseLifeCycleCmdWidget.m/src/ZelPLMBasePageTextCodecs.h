// The texts exchanged with the panel's page.
//
// Host to page: text placed inside a URL parameter (EscapeForUrl) or inside a JavaScript
// string literal of a script run in the page (EscapeForJavaScript). Page to host: a page
// message "NAME=PAYLOAD" whose payload carries eight percent escapes (SplitMessage,
// DecodePageEscapes). Plain functions of the texts: the controller and the web-to-win
// actions share them without depending on each other.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ZelUnicodeString.h"

class ZelPLMBasePageTextCodecs {
 public:
  ZelPLMBasePageTextCodecs() = delete;

  // Percent-encodes, as UTF-8 bytes, every character outside A-Z a-z 0-9 - . _ ~.
  static void EscapeForUrl(ZelUnicodeString& text);
  static ZelUnicodeString EscapedForUrl(const ZelUnicodeString& text);

  // A copy made safe inside a single- or double-quoted JavaScript string literal.
  static ZelUnicodeString EscapeForJavaScript(const ZelUnicodeString& text);
  // Appends `bytes` to `out` escaped for a single- or double-quoted ES5 string literal.
  static void AppendEscapedForJavaScript(std::string& out, std::string_view bytes);

  // Decodes, in place and in one pass, the eight upper-case escapes of a page message's
  // payload ("%3A" ":", "%2F" "/", "%7B" "{", "%2C" ",", "%7D" "}", "%22" quote, "%5B" "[",
  // "%5D" "]"); every other byte stays as it is.
  static void DecodePageEscapes(std::string& text);
  // Splits NAME "=" PAYLOAD at the first "=" (a text without "=" has the empty name and is
  // all payload) and decodes the payload's escapes.
  static void SplitMessage(const ZelUnicodeString& text, ZelUnicodeString& name,
                           ZelUnicodeString& payload);
  // The same over a message's UTF-8 bytes as they arrived (a byte block): the payload is
  // decoded straight from them into its text, one copy in all; invalid UTF-8 becomes U+FFFD
  // as in a text made of the bytes.
  static void SplitMessage(std::string_view bytes, ZelUnicodeString& name, ZelUnicodeString& payload);
  // The same, leaving the payload where it is when there is nothing to do to it: the answer
  // is the payload's bytes, a view into `bytes` when they hold no escape and are valid UTF-8,
  // otherwise a view of `decoded`, which is then set to the decoded text.
  static std::string_view SplitMessageInPlace(std::string_view bytes, ZelUnicodeString& name,
                                              ZelUnicodeString& decoded);
  // Appends `text` with the eight escapes above decoded.
  static void AppendDecodedPageEscapes(std::string& out, std::string_view text);

 private:
  // Bytes kept free after a payload, so that the JSON reader parses it where it is.
  static constexpr std::size_t kPayloadSpareBytes = 64;
};
