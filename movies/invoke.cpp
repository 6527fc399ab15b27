/*
 * Writes and reads the one-line invoke requests: BuildInvokeRequest escapes the name and every
 * argument text through AppendEscaped, and ParseInvokeRequest decodes them again with tinyxml2, so
 * a request built by one comes back equal from the other.
 */
#include "movies/invoke.h"

#include <tinyxml2.h>

namespace vz {
namespace {

// attribute selects escaping for a quoted attribute value, where '"' must become &quot;; in
// element text '"' is copied as it is. A CR becomes &#13;, while bytes 0x80 and above, such as
// UTF-8 sequences, pass unchanged.
void AppendEscaped(std::string& out, std::string_view text, bool attribute) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                if (attribute) {
                    out += "&quot;";
                    break;
                }
                [[fallthrough]];
            default:
                // Line ends and other control characters as references: a parser turns a raw
                // CR into LF, and the text must come back as it went.
                if (static_cast<unsigned char>(c) < 0x20)
                    out += "&#" + std::to_string(static_cast<int>(c)) + ";";
                else
                    out += c;
        }
    }
}

}  // namespace

std::string BuildInvokeRequest(std::string_view name,
                               const std::vector<InvokeArgument>& arguments) {
    std::string out = "<invoke name=\"";
    AppendEscaped(out, name, true);
    out += "\" returntype=\"xml\"><arguments>";
    for (const InvokeArgument& a : arguments) {
        const char* tag = a.kind == InvokeArgument::Kind::Number ? "number" : "string";
        out += '<';
        out += tag;
        out += '>';
        AppendEscaped(out, a.text, false);
        out += "</";
        out += tag;
        out += '>';
    }
    out += "</arguments></invoke>";
    return out;
}

std::optional<InvokeRequest> ParseInvokeRequest(std::string_view text) {
    // Entity processing is on, so references such as &#13; and &amp; decode back, and whitespace
    // is preserved, so leading or trailing spaces in an argument survive.
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    // The size is passed because a string_view need not end in a null.
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) return std::nullopt;
    const tinyxml2::XMLElement* invoke = doc.FirstChildElement("invoke");
    if (!invoke) return std::nullopt;
    const char* name = invoke->Attribute("name");
    if (!name) return std::nullopt;
    InvokeRequest request{name, {}};
    // With no arguments element the request has no arguments.
    if (const tinyxml2::XMLElement* args = invoke->FirstChildElement("arguments")) {
        for (const tinyxml2::XMLElement* a = args->FirstChildElement(); a;
             a = a->NextSiblingElement()) {
            const std::string_view tag = a->Name();
            // An empty element has no text and reads as "". A number's text is kept as it is,
            // unchecked.
            const char* value = a->GetText();
            if (tag == "string")
                request.arguments.push_back(InvokeArgument::String(value ? value : ""));
            else if (tag == "number")
                request.arguments.push_back({InvokeArgument::Kind::Number, value ? value : ""});
        }
    }
    return request;
}

}  // namespace vz
