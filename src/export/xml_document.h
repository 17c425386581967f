// A pugixml document as the bytes of an XML file: the declaration
// `<?xml version="1.0" encoding="UTF-8"?>`, elements indented by two blanks,
// LF line ends.
#pragma once

#include <pugixml.hpp>
#include <string>

namespace kestrin::exports {

// A new document with its declaration.
void start_document(pugi::xml_document& doc);
std::string xml_text(const pugi::xml_document& doc);

}  // namespace kestrin::exports
