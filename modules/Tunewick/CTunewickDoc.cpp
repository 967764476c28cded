/*
 * Defines the document's defaulted constructor and destructor outside the header.
 */
#include "modules/Tunewick/CTunewickDoc.h"

CTunewickDoc::CTunewickDoc() = default;
CTunewickDoc::~CTunewickDoc() = default;
