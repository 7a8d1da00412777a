#pragma once
// Plotwell: the expression graphs of the element values of slides and slide
// groups, in the one graph window of the process. What other deliverables
// call: the four exports, which are also in the platform's export table
// under the module name "Plotwell", by name and by ordinal, so that callers
// bind them at run time without linking the library.
//
// A caller calls InitializeGraphDisplay, then OptimizeGraphQuery, then
// ShowGraphDisplay. Exports run on the caller's user-interface thread; no
// exception leaves them.

#include <cstdint>

#include "elementdisplay/Image.h"

namespace plotwell {

// The record handed to the host's graph callback with code 1.
using ElementGraphicRecord = image::ElementGraphicRecord;
using GraphCallbackProc = std::int32_t (*)(std::int32_t code, ElementGraphicRecord* record);

// Opens the graph window on the prepared query, or has the open one run it; 1.
int ShowGraphDisplay();  // ordinal 1
// Keeps the function that *callback holds (the address of the host's
// variable, not the function itself); 1.
std::int32_t EstablishCallback(GraphCallbackProc* callback);  // ordinal 2
// Keeps the login, the data root and the caller's condition (an SQL
// predicate without WHERE) and chooses the query of the graph mode (1 Cy3
// versus Cy5, 2 differential expression, 3 absolute differential
// expression, 4 histogram, 5 slide-group series; any other value is 1); 1.
int InitializeGraphDisplay(const char* dataSource, const char* databaseList, const char* user, const char* password,
                           const char* dataRootDirectory, const char* condition, long graphMode,
                           long elementDisplayOption);  // ordinal 3
// Rebuilds the query's FROM and WHERE parts for the tables of the mask (the
// element display's table mask bits); 1.
int OptimizeGraphQuery(long tableMask, long graphMode);  // ordinal 4

}  // namespace plotwell
