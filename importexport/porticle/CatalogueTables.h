#pragma once
// The catalogue's table descriptions, one function each.

#include "importexport/porticle/Catalogue.h"

namespace porticle::specs {

const TableSpec& Kiv();
const TableSpec& Element();
const TableSpec& KivGroup();
const TableSpec& KivGroupDtls();
const TableSpec& Batch();
const TableSpec& BatchDtls();
const TableSpec& BatchType();
const TableSpec& BatchProcessing();
const TableSpec& BatchProdInfo();
const TableSpec& PlateProcessing();
const TableSpec& PlateProdInfo();
const TableSpec& KivProcessing();
const TableSpec& KivProdInfo();
const TableSpec& ProbeProcessing();
const TableSpec& ProbeProdInfo();
const TableSpec& Plate();
const TableSpec& Well();
const TableSpec& WellValid();
// code 2 plate type, 3 probe type, 11 design type; null for another code
const TableSpec* ObType(int code);
const TableSpec& Probe();
const TableSpec& Gene();
const TableSpec& GeneAdvInfo();
const TableSpec& Source();
const TableSpec& GeneGroup();
const TableSpec& GeneGroupDtls();
const TableSpec& KivDesign();
const TableSpec& KivDesignDtls();
const TableSpec& KivDesignElements();
const TableSpec& KivDesignPlates();
const TableSpec& KivDesignPlateSource();
const TableSpec& KivDesignWell();
const TableSpec& SeqHit();

// The delete statements of the production tables of arrays and probes.
const char* ProductionDelete(const TableSpec& spec);

}  // namespace porticle::specs
