#include "filters/CvImage.h"
#include "filters/FilterRegistry.h"

namespace lumetra {

void registerCompositeFilters(FilterRegistry& registry) {
    Q_UNUSED(registry);
}

} // namespace lumetra
