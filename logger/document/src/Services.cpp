/*
 * Function-local statics give one shared DocumentServices and one AcquisitionState, each built on
 * its first call.
 */
#include "document/Services.h"

namespace tq {

DocumentServices& Services() {
    static DocumentServices services;
    return services;
}

} // namespace tq

#include "document/AcquisitionState.h"

namespace tq {

AcquisitionState& Acquisition() {
    static AcquisitionState state;
    return state;
}

} // namespace tq
