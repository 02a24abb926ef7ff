#include "filters/CvImage.h"
#include "filters/FilterRegistry.h"

namespace lumetra {

void registerTransitions(FilterRegistry& registry) {
    Q_UNUSED(registry);
}

} // namespace lumetra
