#include "synth/Talvara1.h"

TTalvara1::TTalvara1() {
  SetParamCount(ParamCount);
  NumImportParams = ImportParamCount;
  NumPrograms = ProgramCount;
  SetUniqueID('T', 'a', 'L', '1');
  HostEffectName = "Talvara1";
  HostVendorString = "Talvara";
  VendorVersion = 1;
  HasEditor = true;
  EditorWidth = 774;
  EditorHeight = 414;
  PlaceFxParameters(FirstFxParam);
}
