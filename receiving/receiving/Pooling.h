#pragma once
// Pooled plate sets (type 2) fill their positions from several parent sets of
// one design and depreciate them; de-pooled sets (type 3) are new sets whose
// production plates descend from a pooled set's plates.

#include <string>
#include <vector>

#include "common/Shared.h"
#include "receiving/receiving/PlateSetGeneration.h"

namespace receiving {

// Wells, state and state group of the parents' plate furthest along the
// production states at one position; all 0 when the parents have none there.
bool ParentPositionInfo(shared::CDatabase& db, const std::string& customerDatabase, const std::string& customerId,
                        const std::string& parentList, int plateIndex, int& wells, int& state, int& stateGroup,
                        std::string& error);

// Rewrites every design position from the parents: no plate yet, the wells,
// state and group of the parents' plates. False after its message.
bool BuildPooledPlates(const FillContext& context, const std::vector<int>& parents, PlatePositions& positions);

// Replaces the set's parent relations and depreciates each parent and its
// plates, inside db's transaction.
bool SaveParentRelations(shared::CDatabase& db, const std::string& customerId, int setId,
                         const std::vector<int>& parents, std::string& error);

// After the question, gives the parents' plates at the position the quality;
// for a failure every plate of every parent is listed as failed and the
// parents become "Incomplete". One transaction; true when done.
bool FailParentPlates(const FillContext& context, int plateIndex, int quality);

// Creates count de-pooled sets from the pooled set, each with a plate for
// every standard position descending from the pooled set's plate there; one
// transaction for all of them. lastId is the newest set. False after its
// message (nothing stored but the production plates already made).
bool DePoolPlateSets(const FillContext& pooled, const std::string& pooledBarcode, int count,
                     const PlatePositions& positions, int& lastId);

}  // namespace receiving
