#pragma once
// The gene record: one clone (clone id and clone source) with its name,
// descriptive columns, advanced annotation and 3'/5' sequence hits, read,
// checked, created, updated under its change stamp and deleted after the
// checks of what still refers to it.
#include <string>
#include <vector>

#include "common/Ledgerin.h"

namespace shared {
class CDatabase;
}

namespace panelry {

// One column of a gene as the gene field grid hands it over. Type is the
// code of where the column lives: 0 tblGene, 1 tblGeneAdvInfo (text), 2
// tblGeneAdvInfo (yes/no), 3 the 3' hit, 4 the 5' hit; others are skipped.
struct SGeneField {
  std::string Type, Column, Value, Caption, MaxLength;
  int Invalid = 0;
};

class CGeneData {
 public:
  CGeneData() = default;
  virtual ~CGeneData() = default;

  // These six trim their text; the clone and source names are kept as given.
  void SetNumericID(const std::string& text);
  void SetName(const std::string& text);
  void SetAccessionNum(const std::string& text);
  void SetDescription(const std::string& text);
  void SetComments(const std::string& text);
  void SetSourceID(const std::string& text);
  void SetCloneID(const std::string& text) { CloneID = text; }
  void SetCloneSrcID(const std::string& text) { CloneSrcID = text; }
  void SetCloneSourceName(const std::string& text) { CloneSourceName = text; }
  void SetSourceName(const std::string& text) { SourceName = text; }
  void SetTimestamp(const ledgerin::CTimestamp& stamp) { Timestamp = stamp; }

  std::string GetNumericID() const { return NumericID; }
  std::string GetName() const { return Name; }
  std::string GetAccessionNum() const { return AccessionNum; }
  std::string GetDescription() const { return Description; }
  std::string GetComments() const { return Comments; }

  void AddField(const std::string& type, const std::string& column, const std::string& value,
                const std::string& caption, const std::string& maxLength, int invalid);

  // Reads the gene's own columns; true when it has a name.
  bool LoadGene_Db(const std::string& geneId);
  // The id of the gene with this clone id and clone source into geneId (0
  // when none); false, with ErrorText set and no box, when the look-up
  // could not run.
  bool VerifyGeneExists(long& geneId);
  // The first field that breaks its rule is shown with the error box.
  bool IsValid();
  // Valid, and no other gene has this clone id and clone source.
  bool IsUnique();
  // Creates the gene; its new id, or 0 after a box.
  long GeneManager();
  // Writes every column under the change stamp: 1, -202 (refreshed or
  // refused by a hold), -201 (failed, after a box).
  int UpdateGene_Db();
  // One hit row (type 0 the 3', 1 the 5' hit) on the caller's connection
  // and transaction; 1 or -201.
  int UpdateSequenceHits(shared::CDatabase& db, int type, const std::string& values, const std::string& pairs);

  std::string NumericID, Name, CloneID, CloneSrcID, CloneSourceName, SourceName, SourceID, AccessionNum, AlternateName,
      Locus, KeyWords, GeneFamilies, Description, DefaultLinkID, Comments, Tag, ErrorText;
  ledgerin::CTimestamp Timestamp;
  std::vector<SGeneField> Fields;
};

// Deletes the gene after the checks of wells, array designs, slide
// balancing (refusals) and gene groups and hierarchy nodes (questions);
// 1 when deleted, else 0.
int DeleteGene(const std::string& geneId);

}  // namespace panelry
