// findstation FOLDER CALLSIGN BANNER: the FM station's record in its file form, as
// `zelbtool --folder FOLDER find fm CALLSIGN BANNER` prints it.
#include <iostream>
#include <locale>
#include <sstream>

#include "data/Tdm_zelb.h"
#include "model/Tfm.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: findstation FOLDER CALLSIGN BANNER\n";
        return 2;
    }
    try {
        kv::TDM_ZELB db;
        db.ConnectTo(argv[1]);
        kv::TFm fm;
        if (!db.FmStationFind(argv[2], argv[3], fm, true)) {
            std::cerr << "findstation: no station " << argv[2] << "\n";
            return 1;
        }
        std::ostringstream out;
        out.imbue(std::locale::classic());
        fm.SaveToStream(out);
        std::cout << out.str();
    } catch (const std::exception& error) {
        std::cerr << "findstation: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
