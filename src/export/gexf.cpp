/*
 * Builds the GEXF tree of the town network with pugixml and returns it as text. The order is
 * header, attribute declarations, nodes, then edges. The declarations and the values of each node
 * are tied by id strings alone, so a name changed in one place must change in the other. The
 * numbers are texts already and are copied in unchanged.
 */
#include <string>

#include "export/graph_files.h"
#include "export/number_text.h"
#include "export/xml_document.h"
#include "links/numbering.h"

namespace kestrin::exports {

namespace {

// The id serves as the title too, so a column is shown under the same name that the attvalue
// elements refer to.
void declare(pugi::xml_node attributes, const char* id, const char* type) {
  pugi::xml_node a = attributes.append_child("attribute");
  a.append_attribute("id") = id;
  a.append_attribute("title") = id;
  a.append_attribute("type") = type;
}

void value(pugi::xml_node values, const char* id, const std::string& text) {
  pugi::xml_node v = values.append_child("attvalue");
  v.append_attribute("for") = id;
  v.append_attribute("value") = text.c_str();
}

}  // namespace

std::string gexf_file(const TownNetwork& network) {
  pugi::xml_document doc;
  start_document(doc);
  pugi::xml_node gexf = doc.append_child("gexf");
  gexf.append_attribute("xmlns") = "http://www.gexf.net/1.2draft";
  gexf.append_attribute("xmlns:viz") = "http://www.gexf.net/1.2draft/viz";
  gexf.append_attribute("version") = "1.2";
  pugi::xml_node meta = gexf.append_child("meta");
  meta.append_child("creator").text() = "kestrin-export";
  meta.append_child("description").text() = "Towns linked by the patents they share";
  pugi::xml_node graph = gexf.append_child("graph");
  graph.append_attribute("mode") = "static";
  graph.append_attribute("defaultedgetype") = "undirected";

  pugi::xml_node attributes = graph.append_child("attributes");
  attributes.append_attribute("class") = "node";
  attributes.append_attribute("mode") = "static";
  declare(attributes, "latitude", "double");
  declare(attributes, "longitude", "double");
  // One flag decides the type for the whole column: a text such as "2.5" is no long, so a field
  // with decimals needs double.
  declare(attributes, "patents", network.whole_patents ? "long" : "double");
  declare(attributes, "fractional_count", "double");
  declare(attributes, "whole_count", network.whole_counts ? "long" : "double");

  pugi::xml_node nodes = graph.append_child("nodes");
  for (const Town& t : network.towns) {
    pugi::xml_node node = nodes.append_child("node");
    // pugixml copies the characters, so the c_str of a temporary string is enough.
    node.append_attribute("id") = variable_name(t.number).c_str();
    node.append_attribute("label") = t.name.c_str();
    pugi::xml_node values = node.append_child("attvalues");
    value(values, "latitude", t.latitude);
    value(values, "longitude", t.longitude);
    value(values, "patents", t.patents);
    value(values, "fractional_count", t.fractional);
    value(values, "whole_count", t.whole);
    // The viz prefix is bound by xmlns:viz on the root; without that the name would have no
    // namespace.
    pugi::xml_node position = node.append_child("viz:position");
    position.append_attribute("x") = t.longitude.c_str();
    position.append_attribute("y") = t.latitude.c_str();
  }
  pugi::xml_node edges = graph.append_child("edges");
  std::size_t n = 0;
  for (const Link& l : network.links) {
    pugi::xml_node edge = edges.append_child("edge");
    // Counted up before use, so the first edge is e1.
    edge.append_attribute("id") = ("e" + whole_text(++n)).c_str();
    // from and to are positions in towns, not town numbers, so the number is looked up to match
    // the node ids.
    edge.append_attribute("source") = variable_name(network.towns[l.from].number).c_str();
    edge.append_attribute("target") = variable_name(network.towns[l.to].number).c_str();
    edge.append_attribute("weight") = l.weight.c_str();
  }
  return xml_text(doc);
}

}  // namespace kestrin::exports
