// The MOD files of Debian's game packages that the tests install.
#pragma once
#include <iterator>
#include <vector>

// Four channels, tagged "M.K.".
inline const char* const kFourChannelDebianModules[] = {
    "/usr/share/games/bugsquish/music/adventures.mod",
    "/usr/share/games/bugsquish/music/corpses.mod",
    "/usr/share/games/bomberclone/music/cinderella_clown.mod",
    "/usr/share/black-box/sound/ein1.mod",
};

// 6 and 8 channels: freedroid-data's, then ironseed-data's, tagged "6CHN" and "8CHN".
inline const char* const kWideDebianModules[] = {
    "/usr/share/games/freedroid/sound/starpaws.mod", "/usr/share/games/ironseed/sound/AARD.MOD",
    "/usr/share/games/ironseed/sound/CHARGEN.MOD",   "/usr/share/games/ironseed/sound/COMBAT.MOD",
    "/usr/share/games/ironseed/sound/CREWCOMM.MOD",  "/usr/share/games/ironseed/sound/CREWEVAL.MOD",
    "/usr/share/games/ironseed/sound/DIMENSIO.MOD",  "/usr/share/games/ironseed/sound/DPAK.MOD",
    "/usr/share/games/ironseed/sound/ERMIGEN.MOD",   "/usr/share/games/ironseed/sound/GENER1.MOD",
    "/usr/share/games/ironseed/sound/GUILD.MOD",     "/usr/share/games/ironseed/sound/ICON.MOD",
    "/usr/share/games/ironseed/sound/INTRO1.MOD",    "/usr/share/games/ironseed/sound/INTRO2.MOD",
    "/usr/share/games/ironseed/sound/LOVE.MOD",      "/usr/share/games/ironseed/sound/PHADOR.MOD",
    "/usr/share/games/ironseed/sound/PROBE.MOD",     "/usr/share/games/ironseed/sound/PSYEVAL.MOD",
    "/usr/share/games/ironseed/sound/QUAI.MOD",      "/usr/share/games/ironseed/sound/SCANNER.MOD",
    "/usr/share/games/ironseed/sound/SCAVENG.MOD",   "/usr/share/games/ironseed/sound/SECTOR.MOD",
    "/usr/share/games/ironseed/sound/SENGZHAC.MOD",  "/usr/share/games/ironseed/sound/TITARIAN.MOD",
    "/usr/share/games/ironseed/sound/VICTORY.MOD",   "/usr/share/games/ironseed/sound/VOID.MOD",
};

// All of them, the four-channel ones first.
inline std::vector<const char*> DebianModules() {
    // Starts with the four-channel files, so indices 0 to 3 hold the ones tagged "M.K.". Only
    // pointers are copied: they lead to string literals, which live as long as the program, so the
    // vector may be copied or kept after this call without owning any text.
    std::vector<const char*> all(std::begin(kFourChannelDebianModules), std::end(kFourChannelDebianModules));
    // Inserting at the end keeps both lists in their written order: 4 and 26 paths give 30
    // entries, with the wide ones at indices 4 to 29. A path added to either array is picked up
    // without a change here, since std::begin and std::end take the bounds from the array itself.
    // Whether a file is installed is not looked up.
    all.insert(all.end(), std::begin(kWideDebianModules), std::end(kWideDebianModules));
    return all;
}
