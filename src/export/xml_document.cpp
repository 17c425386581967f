/*
 * Begins a pugixml document with its declaration and later saves the filled document into a
 * string.
 */
#include "export/xml_document.h"

namespace kestrin::exports {

namespace {

class StringWriter : public pugi::xml_writer {
 public:
  explicit StringWriter(std::string& out) : out_(out) {}
  // pugixml may hand over the output in several pieces, so each is appended.
  void write(const void* data, std::size_t size) override {
    out_.append(static_cast<const char*>(data), size);
  }

 private:
  std::string& out_;
};

}  // namespace

void start_document(pugi::xml_document& doc) {
  // append_child adds at the end, so call this before adding the root element.
  pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "UTF-8";
}

std::string xml_text(const pugi::xml_document& doc) {
  std::string out;
  StringWriter writer(out);
  doc.save(writer, "  ", pugi::format_indent, pugi::encoding_utf8);
  return out;
}

}  // namespace kestrin::exports
