#include "document/Services.h"

namespace tq {

DocumentServices& Services() {
    static DocumentServices services;
    return services;
}

} // namespace tq
