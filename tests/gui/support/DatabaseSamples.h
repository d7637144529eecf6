#pragma once

#include "support/TemporaryFolder.h"

#include <QFile>
#include <QString>

namespace TestSupport {

// A small DBC and a small LDF as the project explorer and the Databases page show them, written
// into a temporary folder. The DBC carries markup in its version text and a comment, as a
// crafted file would.
inline const char* sampleDbcText()
{
    return R"(VERSION "<b>2.1</b>"

NS_ :

BS_:

BU_: ECU1 BCM

BO_ 123 EngineData: 8 ECU1
 SG_ EngineSpeed : 24|16@1+ (0.125,0) [0|8031.875] "rpm" BCM
 SG_ Gear : 7|4@0- (1,0) [-8|7] "" BCM

BO_ 2147483939 Gateway_x: 64 BCM
 SG_ Mux M : 0|8@1+ (1,0) [0|255] "" ECU1
 SG_ PageA m3 : 8|16@1+ (1e-07,0) [0|1] "V" ECU1

CM_ BO_ 123 "<img src=file:///etc/passwd>Engine";
CM_ SG_ 123 Gear "Selected gear";
VAL_ 123 Gear 0 "Park" 1 "Reverse" 2 "Neutral" ;
)";
}

inline const char* sampleLdfText()
{
    return R"(LIN_description_file;
LIN_protocol_version = "2.1";
LIN_language_version = "2.1";
LIN_speed = 19.2 kbps;

Nodes {
    Master: BCM, 5 ms, 0.1 ms;
    Slaves: Seat;
}

Signals {
    SeatPos: 10, 0, Seat, BCM;
    SeatHeat: 2, 0, BCM, Seat;
}

Frames {
    SeatStatus: 58, Seat, 2 {
        SeatPos, 0;
        SeatHeat, 12;
    }
}

Signal_encoding_types {
    PosEnc {
        physical_value, 0, 1023, 0.1, 0, "mm";
    }
}

Signal_representation {
    PosEnc: SeatPos;
}
)";
}

// Writes `text` to `name` in the folder and returns the path (empty when it cannot be written).
inline QString writeSample(const TemporaryFolder& folder, const char* name, const char* text)
{
    const QString path = QString::fromStdString(folder.file(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0)
        return QString();
    return path;
}

} // namespace TestSupport
