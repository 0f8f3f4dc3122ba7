// The HTML tokenizer of the web panels: the little of a page's HTML the host reads itself
// (its title and its scripts, in document order) for the engines that do not read documents
// themselves. It owns no state; comments, attributes and entities are read as a browser would
// for those two things, and everything else is passed over.
#include "ZelWebHtml.h"

#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Finds `needle` (lower case) in `haystack` ignoring ASCII case.
std::size_t FindNoCase(std::string_view haystack, std::string_view needle, std::size_t from) {
  // An empty needle counts as not found here, unlike std::string_view::find, which would match it
  // at once.
  if (needle.empty() || haystack.size() < needle.size()) return std::string::npos;
  for (std::size_t i = from; i + needle.size() <= haystack.size(); ++i) {
    bool same = true;
    for (std::size_t k = 0; k < needle.size() && same; ++k)
      same = std::tolower(static_cast<unsigned char>(haystack[i + k])) == needle[k];
    if (same) return i;
  }
  return std::string::npos;
}

// Works in one pass over the source text and does not look again at what it has written, so
// "&amp;lt;" becomes "&lt;" and not "<". Names match in lower case and with their semicolon; any
// other "&" is copied as it stands.
std::string DecodeEntities(std::string_view text) {
  static const std::pair<const char*, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&apos;", '\''}};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto& [entity, c] : kEntities) {
        const std::string_view e(entity);
        if (text.substr(i, e.size()) == e) {
          out += c;
          i += e.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

std::string Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  // Blank or empty text must leave here: substr throws when its start lies beyond the end, and
  // first would be npos.
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// Reads the attributes of a start tag from `at` (just after the tag name) up to its '>'.
// Answers the position after '>' (npos when the tag never ends) and whether it closed itself.
std::size_t ReadAttributes(std::string_view html, std::size_t at, std::vector<std::pair<std::string, std::string>>& attributes,
                           bool& selfClosing) {
  selfClosing = false;
  while (at < html.size()) {
    while (at < html.size() && std::isspace(static_cast<unsigned char>(html[at]))) ++at;
    if (at >= html.size()) break;
    if (html[at] == '>') return at + 1;
    // A slash closes the tag when '>' follows directly; anywhere else between attributes it is
    // skipped like a blank.
    if (html[at] == '/') {
      ++at;
      if (at < html.size() && html[at] == '>') {
        selfClosing = true;
        return at + 1;
      }
      continue;
    }
    const std::size_t nameStart = at;
    while (at < html.size() && !std::isspace(static_cast<unsigned char>(html[at])) && html[at] != '=' &&
           html[at] != '>' && html[at] != '/')
      ++at;
    std::string name = Lower(html.substr(nameStart, at - nameStart));
    while (at < html.size() && std::isspace(static_cast<unsigned char>(html[at]))) ++at;
    std::string value;
    // Blanks on both sides of '=' are allowed, so src = "a.js" reads the same as src="a.js". An
    // attribute without '=' is kept with an empty value.
    if (at < html.size() && html[at] == '=') {
      ++at;
      while (at < html.size() && std::isspace(static_cast<unsigned char>(html[at]))) ++at;
      if (at < html.size() && (html[at] == '"' || html[at] == '\'')) {
        // Inside quotes a '>' belongs to the value and does not end the tag. The search is for the
        // same quote character that opened the value, so the other kind may appear inside it;
        // without a closing quote the tag counts as never ending.
        const char quote = html[at++];
        const std::size_t end = html.find(quote, at);
        if (end == std::string::npos) return std::string::npos;
        value = DecodeEntities(html.substr(at, end - at));
        at = end + 1;
      } else {
        // An unquoted value ends at a blank or '>', but not at a slash, so that paths stay whole:
        // src=js/a.js gives "js/a.js".
        const std::size_t valueStart = at;
        while (at < html.size() && !std::isspace(static_cast<unsigned char>(html[at])) && html[at] != '>') ++at;
        value = DecodeEntities(html.substr(valueStart, at - valueStart));
      }
    }
    if (name.empty()) {
      ++at;
      continue;
    }
    attributes.emplace_back(std::move(name), std::move(value));
  }
  return std::string::npos;
}

// A missing type attribute and an empty one both arrive as "" and mean classic JavaScript. Case
// and surrounding blanks do not matter, but a type with parameters after it does not match.
bool IsScriptType(const std::string& type) {
  const std::string t = Lower(Trim(type));
  return t.empty() || t == "text/javascript" || t == "application/javascript" ||
         t == "application/ecmascript" || t == "text/ecmascript";
}

// The character after the name must end it, so "<scripts>" is not taken for a script tag; the end
// of the text also counts as an end. The caller passes the position after a '<', which is at most
// html.size() and therefore still valid for substr.
bool TagIs(std::string_view html, std::size_t at, std::string_view name) {
  if (Lower(html.substr(at, name.size())) != name) return false;
  const std::size_t after = at + name.size();
  return after >= html.size() || std::isspace(static_cast<unsigned char>(html[after])) || html[after] == '>' ||
         html[after] == '/';
}

}  // namespace

ZelWebDocument ZelWebParseHtml(std::string_view html) {
  ZelWebDocument doc;
  std::size_t at = 0;
  bool haveTitle = false;
  while ((at = html.find('<', at)) != std::string::npos) {
    // Comments are skipped whole, before the tag checks, so a script inside one is not collected.
    // An unclosed comment ends the parse with what has been gathered so far.
    if (html.substr(at, 4) == "<!--") {
      const std::size_t end = html.find("-->", at + 4);
      if (end == std::string::npos) break;
      at = end + 3;
      continue;
    }
    if (TagIs(html, at + 1, "script")) {
      std::vector<std::pair<std::string, std::string>> attributes;
      bool selfClosing = false;
      // The 7 is the length of "<script", so reading starts right after the tag name.
      const std::size_t contentStart = ReadAttributes(html, at + 7, attributes, selfClosing);
      if (contentStart == std::string::npos) break;
      std::size_t contentEnd = contentStart;
      std::size_t next = contentStart;
      if (!selfClosing) {
        // The content is taken as one raw block, so a "<title>" inside a script's string is not
        // read as a tag. For "<script>a()</script>" contentStart is 8, contentEnd is 11 and next
        // is 20, just after the end tag.
        contentEnd = FindNoCase(html, "</script", contentStart);
        if (contentEnd == std::string::npos) contentEnd = html.size();
        const std::size_t close = html.find('>', contentEnd);
        next = close == std::string::npos ? html.size() : close + 1;
      }
      ZelWebDocumentScript script;
      std::string type;
      for (const auto& [name, value] : attributes) {
        if (name == "src") {
          script.external = true;
          script.src = Trim(value);
        } else if (name == "type") {
          type = value;
        }
      }
      // The presence of src decides, even when its value is empty: text between the tags of an
      // external script is dropped.
      if (!script.external) script.code = std::string(html.substr(contentStart, contentEnd - contentStart));
      // Module scripts are counted but not stored; other types, such as JSON data blocks, leave no
      // trace in the result.
      if (IsScriptType(type)) {
        doc.scripts.push_back(std::move(script));
      } else if (Lower(Trim(type)) == "module") {
        ++doc.moduleScripts;
      }
      at = next;
      continue;
    }
    // The first title wins, even when it is empty. Entities are decoded before trimming, and the
    // scan resumes at the end tag, which the main loop then steps over.
    if (!haveTitle && TagIs(html, at + 1, "title")) {
      const std::size_t start = html.find('>', at);
      if (start == std::string::npos) break;
      const std::size_t end = FindNoCase(html, "</title", start + 1);
      if (end == std::string::npos) break;
      doc.title = Trim(DecodeEntities(html.substr(start + 1, end - start - 1)));
      haveTitle = true;
      at = end;
      continue;
    }
    // Steps past this '<'; without it, find would return the same position forever.
    ++at;
  }
  return doc;
}

