#pragma once
// The visual editor library (module "Shapery"): visual objects with their
// state word, object lists and owners, the shapes, selection frames, the
// shape archive, the manager that keeps a window's objects in layers, the
// tools, the object creator and the host windows.

#include "shapes/shapery/Archive.h"
#include "shapes/shapery/Geometry.h"
#include "shapes/shapery/Lists.h"
#include "shapes/shapery/Manager.h"
#include "shapes/shapery/Objects.h"
#include "shapes/shapery/Selection.h"
#include "shapes/shapery/Shapes.h"
#include "shapes/shapery/Tools.h"
#include "shapes/shapery/Creator.h"
#include "shapes/shapery/Hosts.h"
