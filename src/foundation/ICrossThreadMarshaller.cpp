/*
 * Makes the concrete marshaller here, so that callers depend on the interface header alone.
 */
#include "foundation/ICrossThreadMarshaller.h"

#include <boost/make_shared.hpp>

#include "foundation/CrossThreadMarshaller.h"

namespace ZEV {

boost::shared_ptr<ICrossThreadMarshaller> ICrossThreadMarshaller::CreateInstance() {
  return boost::make_shared<CrossThreadMarshaller>();
}

}  // namespace ZEV
