#pragma once
// Where the model builder finds its data.
#include <QString>

namespace forgemark {

// MPLAB's assembler folder and device folder as an MPLAB installation records
// them; "" when there is no such installation (always on systems without MPLAB).
QString MPLABAssemblerFolder();
QString MPLABDeviceFolder();

// The MPASM include folder: MPLAB's, else gputils' header folder (the first
// existing folder of GPUTILS_HEADER_PATH, else the one beside the gpasm on the
// PATH, else /usr/share/gputils/header); "" when none exists.
QString LocateMPASMFolder();
// The device folder: MPLAB's, else the "Device" folder beside the program; ""
// when none exists.
QString LocateDeviceFolder(const QString &applicationFolder);

} // namespace forgemark
