#pragma once
// Republishing: queues the plate annotations of the source customer again
// for every satellite site of that customer.

namespace republishing {

// Asks first; 1 when every satellite was queued, 0 when the user declined,
// the satellites could not be read or one failed. The argument is not used.
unsigned char RepublishSatellitePlateAnnotations(const char* unused);

}  // namespace republishing
