// The experimenttree element: the queued object trees with their queued
// nodes as branch and experiment elements and the queued slides of each
// experiment. Siblings come in label order (and slides in barcode order),
// so that a published document does not change with the server's plan.

#include <cstdio>

#include "publishing/markvale/QueryResults.h"
#include "publishing/markvale/Run.h"

namespace markvale {

namespace {

// Returns null for a null document or parent as well as for a failed creation, so callers need
// only one check. Once added, the element belongs to the document.
xmlNode* AddElement(xmlDoc* doc, xmlNode* parent, const char* name,
                    std::initializer_list<std::pair<const char*, std::string>> attributes) {
  if (!doc || !parent) return nullptr;
  xmlNode* element = xmlNewDocNode(doc, nullptr, reinterpret_cast<const xmlChar*>(name), nullptr);
  if (!element) return nullptr;
  // An empty value still gives an attribute, so a node without a barcode shows barcode="".
  // HoldableText drops characters that XML 1.0 cannot hold.
  for (const auto& [key, value] : attributes)
    xmlSetProp(element, reinterpret_cast<const xmlChar*>(key), reinterpret_cast<const xmlChar*>(HoldableText(value).c_str()));
  xmlAddChild(parent, element);
  return element;
}

}  // namespace

// Outside tree mode this reports 1 without doing anything, which also keeps the walk from entering
// the element's children. HandleTree's result is ignored, so one failed tree does not stop the
// next.
int CMarkvale::Run::ProcessExperimentTree(xmlNode* /*node*/, xmlNode* parent) {
  if (!treeMode) return 1;
  CMyDbQueryResults trees;
  // The &1 and &2 marks stay in the text; they refer to the databases list that OpenQuery passes
  // along with the statement. The numericid settles the order of trees with equal names.
  const std::string sql = Format(
      "select tree.name, tree.type from &1.tblObjectTree tree, &2.tblPublishing pub \t\t\t\t\t where "
      "pub.queueid='%s' and pub.objecttype=%d and tree.numericid = pub.objectid order by tree.name, tree.numericid",
      DoubleQuotes(JobId()).c_str(), kQueueObjectTree);
  // Returning 0 would make the walk treat the element as transparent and go on with its children;
  // the throw leaves the walk instead.
  if (!OpenQuery(trees, sql, "Error calling MyDbQueryResults.Open in ProcessExperimentTree")) throw -2;
  for (int row = 0; row < trees.NumRows(); ++row) HandleTree(trees.Get(row, 0), trees.Get(row, 1), parent);
  trees.Close();
  return 1;
}

// A tree's type is the prefix of its nodes' labels. Each underscore in the LIKE pattern matches
// exactly one character, so type "AB" finds "AB01" but not "AB01.001", which belongs to a lower
// level.
int CMarkvale::Run::HandleTree(const std::string& name, const std::string& type, xmlNode* parent) {
  xmlNode* tree = AddElement(output.get(), parent, "tree", {{"name", name}, {"type", type}});
  if (!tree) {
    LogError("Error in HandleTree creating new tree element node");
    return 0;
  }
  CMyDbQueryResults nodes;
  const std::string sql = Format(
      "select fullnodelabel, barcode, description from &1.tblObjectTreeNode where fullnodelabel like '%s__' "
      "\t\t\t\t\t and numericid in (select objectid from &2.tblPublishing where queueid=%s and objecttype=%d) "
      "order by fullnodelabel",
      DoubleQuotes(type).c_str(), JobId().c_str(), kQueueTreeNode);
  // The tree element is already in the document by now, so a failed query leaves it there without
  // children.
  if (!OpenQuery(nodes, sql, "Error calling MyDbQueryResults.Open in HandleTree")) return 0;
  // The query gives label, barcode, description, while HandleBranch takes the description first,
  // hence columns 2, 0, 1.
  for (int row = 0; row < nodes.NumRows(); ++row)
    HandleBranch(nodes.Get(row, 2), nodes.Get(row, 0), nodes.Get(row, 1), tree);
  return 1;
}

// Walks down by label: the children of "AB01" are a dot and three characters longer, such as
// "AB01.001". Each level lengthens the label by four characters, so the recursion ends where no
// longer label is found.
int CMarkvale::Run::HandleBranch(const std::string& description, const std::string& label,
                                 const std::string& barcode, xmlNode* parent) {
  CMyDbQueryResults children;
  const std::string sql = Format(
      "select fullnodelabel, barcode, description from &1.tblObjectTreeNode where fullnodelabel like '%s.___' "
      "\t\t\t\t\t and numericid in (select objectid from &2.tblPublishing where queueid=%s and objecttype=%d) "
      "order by fullnodelabel",
      DoubleQuotes(label).c_str(), JobId().c_str(), kQueueTreeNode);
  if (!OpenQuery(children, sql, "Error calling MyDbQueryResults.Open in HandleBranch")) return 0;
  // Only queued children count, so a node whose children are not in this job's queue is written as
  // an experiment, not as a branch.
  if (children.NumRows() == 0) {
    children.Close();
    return HandleExperiment(description, label, barcode, parent);
  }
  xmlNode* branch = AddElement(output.get(), parent, "branch",
                               {{"name", description}, {"fullnodelabel", label}, {"barcode", barcode}});
  if (!branch) {
    LogError("Error in HandleBranch creating new branch element node");
    return 0;
  }
  // The result set stays open while the recursion runs, one for each level, because its rows are
  // still being read. A child that fails does not stop its siblings.
  for (int row = 0; row < children.NumRows(); ++row)
    HandleBranch(children.Get(row, 2), children.Get(row, 0), children.Get(row, 1), branch);
  children.Close();
  return 1;
}

// Writes a leaf node and its slides. If the query or a slide fails it returns 0, but the
// experiment and the slides added so far remain in the document.
int CMarkvale::Run::HandleExperiment(const std::string& description, const std::string& label,
                                     const std::string& barcode, xmlNode* parent) {
  xmlNode* experiment = AddElement(output.get(), parent, "experiment",
                                   {{"name", description}, {"fullnodelabel", label}, {"barcode", barcode}});
  if (!experiment) {
    LogError("Error in HandleExperiment creating new experiment node");
    return 0;
  }
  CMyDbQueryResults slides;
  // Goes from the label to the node, through the node's details to the slide. The subselect then
  // keeps only slides queued for this job, so others attached to the node are left out.
  const std::string sql = Format(
      "select kiv.barcode \t\t\t\t\t from &1.tblKiv kiv, &1.tblObjectTreeNodeDtls otnd, &1.tblObjectTreeNode otn "
      "\t\t\t\t\t where otn.fullNodeLabel = '%s' \t\t\t\t\t and otnd.objecttype=%d and otnd.nodeid = otn.numericid "
      "\t\t\t\t\t and kiv.numericid = otnd.objectid \t\t\t\t\t and otnd.objectid in (select objectid from "
      "&2.tblPublishing where queueid=%s and objecttype=%d) order by kiv.barcode",
      DoubleQuotes(label).c_str(), kQueueSlide, JobId().c_str(), kQueueSlide);
  if (!OpenQuery(slides, sql, "Error calling MyDbQueryResults.Open in HandleExperiment")) return 0;
  for (int row = 0; row < slides.NumRows(); ++row) {
    if (!AddElement(output.get(), experiment, "kiv", {{"barcode", slides.Get(row, 0)}})) {
      LogError("Error in HandleExperiment creating new kiv node");
      return 0;
    }
  }
  return 1;
}

}  // namespace markvale
