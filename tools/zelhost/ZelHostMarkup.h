// Texts for the documents zelhost writes, the HTML report and the JUnit XML file: one escaper
// whose output is well-formed in both for any bytes. Markup characters become references;
// invalid UTF-8 (a lone surrogate included) becomes U+FFFD; control characters and the
// characters XML forbids (U+FFFE, U+FFFF) are written as visible escapes ("\x1B", "\u0085"),
// so that a terminal sequence stays harmless text. Nothing is cut: a NUL is "\x00".
#pragma once

#include <string>
#include <string_view>

enum class ZelHostMarkupForm {
  Line,   // one line (an attribute, a table cell's summary): a line break is "\n" too
  Block,  // text that keeps its line breaks (a failure's message, a field's text)
};

// `text` as markup text or attribute value (quotes are escaped as well).
std::string ZelHostMarkup(std::string_view text, ZelHostMarkupForm form = ZelHostMarkupForm::Line);
