#pragma once
// The visual editor library (module "Shapery"): visual objects with their
// state word, object lists and owners, the shapes, selection frames, the
// shape archive and the manager that keeps a window's objects in layers.

#include "shapes/shapery/Archive.h"
#include "shapes/shapery/Geometry.h"
#include "shapes/shapery/Lists.h"
#include "shapes/shapery/Manager.h"
#include "shapes/shapery/Objects.h"
#include "shapes/shapery/Selection.h"
#include "shapes/shapery/Shapes.h"
