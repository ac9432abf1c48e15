/*
 * Creates the connector and loads its settings before handing it out.
 */
#include "session/DSC.h"

namespace ZEV {

boost::shared_ptr<DSC> DSC::CreateInstance() {
  boost::shared_ptr<DSC> dsc(new LinuxDSC());
  dsc->LoadDscSettings();
  return dsc;
}

}  // namespace ZEV
