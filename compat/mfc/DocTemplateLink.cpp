/*
 * Defines the virtual destructor out of line, giving the vtable one home.
 */
#include "compat/mfc/DocTemplateLink.h"

namespace compat {

DocTemplateLink::~DocTemplateLink() = default;

} // namespace compat
