/*
 * Builds the GraphML tree of the town network with pugixml and returns it as text. Keys are
 * declared first, each for nodes or for edges, and every data element then names one of them by
 * id. A value added to the nodes or edges therefore needs a key of the same id and the right
 * domain. Node ids come from variable_name, and the edges repeat them.
 */
#include <string>

#include "export/graph_files.h"
#include "export/xml_document.h"
#include "links/numbering.h"

namespace kestrin::exports {

namespace {

void key(pugi::xml_node graphml, const char* id, const char* of, const char* type) {
  pugi::xml_node k = graphml.append_child("key");
  k.append_attribute("id") = id;
  k.append_attribute("for") = of;
  k.append_attribute("attr.name") = id;
  k.append_attribute("attr.type") = type;
}

// key must be an id declared in graphml_file; inside this function the parameter hides the
// function of that name.
void data(pugi::xml_node element, const char* key, const std::string& text) {
  pugi::xml_node d = element.append_child("data");
  d.append_attribute("key") = key;
  d.text() = text.c_str();
}

}  // namespace

std::string graphml_file(const TownNetwork& network) {
  pugi::xml_document doc;
  start_document(doc);
  pugi::xml_node graphml = doc.append_child("graphml");
  graphml.append_attribute("xmlns") = "http://graphml.graphdrawing.org/xmlns";
  graphml.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
  graphml.append_attribute("xsi:schemaLocation") =
      "http://graphml.graphdrawing.org/xmlns http://graphml.graphdrawing.org/xmlns/1.0/graphml.xsd";
  key(graphml, "label", "node", "string");
  key(graphml, "latitude", "node", "double");
  key(graphml, "longitude", "node", "double");
  key(graphml, "patents", "node", network.whole_patents ? "long" : "double");
  key(graphml, "fractional_count", "node", "double");
  // long only when the flag says the counts are whole; a text such as "2.5" needs double.
  key(graphml, "whole_count", "node", network.whole_counts ? "long" : "double");
  key(graphml, "weight", "edge", "double");

  pugi::xml_node graph = graphml.append_child("graph");
  graph.append_attribute("id") = "towns";
  graph.append_attribute("edgedefault") = "undirected";
  for (const Town& t : network.towns) {
    pugi::xml_node node = graph.append_child("node");
    node.append_attribute("id") = variable_name(t.number).c_str();
    data(node, "label", t.name);
    data(node, "latitude", t.latitude);
    data(node, "longitude", t.longitude);
    data(node, "patents", t.patents);
    data(node, "fractional_count", t.fractional);
    data(node, "whole_count", t.whole);
  }
  for (const Link& l : network.links) {
    pugi::xml_node edge = graph.append_child("edge");
    // l.from is a position in towns; the edge needs the id made from that town's number, or it
    // would point at no node or at another one.
    edge.append_attribute("source") = variable_name(network.towns[l.from].number).c_str();
    edge.append_attribute("target") = variable_name(network.towns[l.to].number).c_str();
    data(edge, "weight", l.weight);
  }
  return xml_text(doc);
}

}  // namespace kestrin::exports
