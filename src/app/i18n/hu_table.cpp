// The translation tables. HU is assembled at first use from the base table and its
// four supplements, in this order; a later entry replaces an earlier one with the
// same key.

#include "app/i18n/ui_text.h"

#include <QHash>

namespace {

using i18n::Entry;

// The base table. Three keys stand twice; the later entry is the one that counts.
const Entry BASE[] = {
    {"Vinyl Library", "Vinyl Library"},
    {"Add Track", "Zeneszám hozzáadása"},
    {"Add Vinyl", "Lemez hozzáadása"},
    {"BPM Analyzer", "BPM-elemző"},
    {"Help", "Súgó"},
    {"BPM_DEMO_WARNING",
     "FIGYELEM: DEMÓVERZIÓ — A BPM-elemző fejlesztés alatt áll. A mért érték pontatlan lehet."},
    {"Settings", "Beállítások"},
    {"Appearance", "Megjelenés"},
    {"Language", "Nyelv"},
    {"Theme", "Téma"},
    {"English", "Angol"},
    {"Hungarian", "Magyar"},
    {"Dark mode", "Sötét mód"},
    {"Light mode", "Világos mód"},
    {"Your vinyl records and tracks", "Bakelitlemezeid és zeneszámaid"},
    {"Add New Track", "Új zeneszám hozzáadása"},
    {"Edit Track", "Zeneszám szerkesztése"},
    {"Enter track details here. Your collection is on a separate page.",
     "Add meg a zeneszám adatait. A gyűjteményedet külön oldalon találod."},
    {"Enter album information once, then add each track below.",
     "Add meg egyszer az album adatait, aztán lent vedd fel egyenként a számokat."},
    {"Artist", "Előadó"},
    {"Track title", "Zeneszám címe"},
    {"Track Title", "Zeneszám címe"},
    {"Album", "Album"},
    {"Genre", "Műfaj"},
    {"Position", "Pozíció"},
    {"Record position (e.g. A1)", "Pozíció a lemezen (pl. A1)"},
    {"Position (A1)", "Pozíció (A1)"},
    {"TRACK TITLE", "ZENESZÁM CÍME"},
    {"RECORD POSITION", "POZÍCIÓ A LEMEZEN"},
    {"ARTIST", "ELŐADÓ"},
    {"ALBUM", "ALBUM"},
    {"GENRE", "MŰFAJ"},
    {"VINYL LIBRARY", "VINYL LIBRARY"},
    {"LOCAL DATABASE", "HELYI ADATBÁZIS"},
    {"VINYL DETAILS", "LEMEZ ADATAI"},
    {"TRACKS", "ZENESZÁMOK"},
    {"FILTER TRACK TITLES", "ZENESZÁMCÍMEK SZŰRÉSE"},
    {"Filters ▾", "Szűrők ▾"},
    {"Remix", "Remix"},
    {"Clear", "Szűrők törlése"},
    {"Back to Library", "Vissza a gyűjteményhez"},
    {"Save Track", "Zeneszám mentése"},
    {"Save Vinyl", "Lemez mentése"},
    {"Delete", "Törlés"},
    {"Delete Track", "Zeneszám törlése"},
    {"Discogs Details", "Discogs-adatok"},
    {"Track & Album Details", "Zeneszám és album adatai"},
    {"Your Library", "Saját gyűjtemény"},
    {"Record information", "Lemez adatai"},
    {"Release information", "Kiadás adatai"},
    {"Tracklist", "Számlista"},
    {"Cover unavailable", "A borító nem érhető el"},
    {"No release linked", "Nincs hozzárendelt kiadás"},
    {"Discogs image", "Discogs-kép"},
    {"Discogs Release", "Discogs-kiadás"},
    {"Album Tracklist", "Album zeneszámai"},
    {"Refresh Discogs", "Discogs-adatok frissítése"},
    {"Link Discogs Release", "Discogs-kiadás hozzárendelése"},
    {"Open in Discogs", "Megnyitás a Discogson"},
    {"Close", "Bezárás"},
    {"No Discogs release is linked to this track.", "Ehhez a számhoz nincs Discogs-kiadás hozzárendelve."},
    {"Enter a Discogs release ID or release URL:", "Add meg a Discogs-kiadás azonosítóját vagy URL-jét:"},
    {"Loading release details from Discogs…", "Kiadás adatainak betöltése a Discogsról…"},
    {"Discogs information updated.", "Discogs-adatok frissítve."},
    {"Discogs information linked to this track.", "Discogs-adatok hozzárendelve a zeneszámhoz."},
    {"Discogs API error", "Discogs API-hiba"},
    {"Discogs token required", "Discogs-token szükséges"},
    {"Please configure your Discogs API token in Add Vinyl first.",
     "Előbb állítsd be a Discogs API-tokenedet a Lemez hozzáadása oldalon."},
    {"Discogs release not linked", "Nincs hozzárendelt Discogs-kiadás"},
    {"This track has no verified Discogs release. Link a specific release to view its metadata.",
     "Ehhez a számhoz nincs ellenőrzött Discogs-kiadás. Rendelj hozzá egy konkrét kiadást, hogy lásd az adatait."},
    {"Confirm Discogs release", "Discogs-kiadás megerősítése"},
    {"Link this release to the selected track? The track's artist, title, album and BPM will not be changed.",
     "Hozzárendeled ezt a kiadást a kiválasztott számhoz? A szám előadója, címe, albuma és BPM-je nem változik."},
    {"Search Discogs", "Keresés a Discogson"},
    {"API Token", "API-token"},
    {"Token Help", "Token súgó"},
    {"+ Add Row", "+ Új sor"},
    {"Cancel", "Mégse"},
    {"Import Selected Release", "Kiválasztott kiadás importálása"},
    {"Select Discogs pressing", "Válaszd ki a Discogs-préselést"},
    {"Select your vinyl edition", "Válaszd ki a lemezed kiadását"},
    {"Compare catalog number, label, year, country and format with your record.",
     "Vesd össze a katalógusszámot, a kiadót, az évet, az országot és a formátumot a lemezeddel."},
    {"Audio input device", "Hangbemeneti eszköz"},
    {"Input channels", "Bemeneti csatornák"},
    {"Duration (seconds)", "Időtartam (másodperc)"},
    {"Next Input", "Következő bemenet"},
    {"Refresh", "Frissítés"},
    {"Start Analysis", "Elemzés indítása"},
    {"ANALYZED BPM", "MÉRT BPM"},
    {"Analysis method", "Elemzési módszer"},
    {"Essentia is available only when included with this app. Original always works.",
     "Az Essentia csak akkor érhető el, ha az alkalmazás tartalmazza. Az Original mindig működik."},
    {"Select Original or Essentia above. Results are estimates.",
     "Fent válaszd ki az Original vagy az Essentia módszert. Az eredmények becslések."},
    {"Essentia is unavailable in this app version. Select Original.",
     "Az Essentia ebben az alkalmazásverzióban nem érhető el. Válaszd az Original módszert."},
    {"Choose genre / subgenre", "Válassz műfajt / alműfajt"},
    {"Choose a category, then a genre", "Válassz kategóriát, aztán műfajt"},
    {"Categories", "Kategóriák"},
    {"Genres / subgenres", "Műfajok / alműfajok"},
    {"Unknown / Other", "Ismeretlen / egyéb"},
    {"Hip-Hop & R&B", "Hip-hop és R&B"},
    {"Funk, Soul & Disco", "Funk, soul és disco"},
    {"Electronic & Breaks", "Elektronikus és breaks"},
    {"Reggae & Caribbean", "Reggae és karibi"},
    {"Pop & Dance", "Pop és Dance"},
    {"Use selected genre", "Kiválasztott műfaj használata"},
    {"GENRE BPM CHECK  ·  Advisory only", "MŰFAJ BPM-ELLENŐRZÉSE  ·  Csak tájékoztató jellegű"},
    {"Ready · Connect Z2 by USB and select its input device.",
     "Kész · Csatlakoztasd a Z2-t USB-n, és válaszd ki a bemeneti eszközét."},
    {"INPUT SIGNAL  ·  Waiting for audio…", "BEMENETI JEL  ·  Várakozás hangra…"},
    {"INPUT SIGNAL  ·  Auto detects the active stereo pair",
     "BEMENETI JEL  ·  Automatikusan felismeri az aktív sztereó párt"},
    {"Loading devices…", "Eszközök betöltése…"},
    {"No tracks found. Add your first track!", "Nincs zeneszám. Add hozzá az első zeneszámodat!"},
    {"* Required fields  ·  Your data is saved locally on your Mac.",
     "* Kötelező mezők  ·  Az adataidat helyben, a Maceden tároljuk."},
    {"* Required fields  ·  All tracks are saved together to your local database.",
     "* Kötelező mezők  ·  Minden zeneszám együtt kerül a helyi adatbázisba."},
    {"IMPORT FROM DISCOGS · RELEASE ID, URL OR CATALOG NUMBER",
     "IMPORTÁLÁS A DISCOGSRÓL · KIADÁSAZONOSÍTÓ, URL VAGY KATALÓGUSSZÁM"},
    {"Enter a Discogs release ID, URL or catalog number (e.g. YRT21). The catalog number is usually found on the "
     "record label or sleeve.",
     "Add meg a Discogs-kiadás azonosítóját, URL-jét vagy katalógusszámát (pl. YRT21)."},
    {"Release details (year, country, label, catalog number, styles, formats, identifiers and more) will appear here "
     "after import.",
     "A kiadás adatai (év, ország, kiadó, katalógusszám, stílusok, formátumok, azonosítók és egyebek) az importálás "
     "után itt jelennek meg."},
    {"No audio input devices available", "Nincs elérhető hangbemeneti eszköz"},
    {"No usable audio detected", "Nem érkezik használható hang"},
    {"Install PortAudio and libsoxr to use audio input.",
     "A hangbemenet használatához telepítsd a PortAudio és a libsoxr csomagot."},
    {"Missing Information", "Hiányzó adat"},
    {"Invalid BPM", "Érvénytelen BPM"},
    {"Database Error", "Adatbázishiba"},
    {"Vinyl Saved", "Lemez mentve"},
    {"No Tracks", "Nincsenek zeneszámok"},
    {"Channel unavailable", "A csatorna nem érhető el"},
    {"Online BPM", "Online BPM"},
    {"Keychain Error", "Kulcskarika-hiba"},
    {"Replace Draft?", "Lecseréled a piszkozatot?"},
    {"Discogs Release Details", "Discogs-kiadás adatai"},
    {"Close", "Bezárás"},
    {"DISCOGS RELEASE INFORMATION", "DISCOGS-KIADÁS ADATAI"},
    {"DJ MODE  OFF", "DJ MÓD  KI"},
    {"No genre restriction. Compare with the audio and exact recording.",
     "Nincs műfaji megkötés. Vesd össze a hanggal és a pontos felvétellel."},
    {"EXIT DJ MODE", "KILÉPÉS A DJ MÓDBÓL"},
    {"Changes are saved automatically and can be switched at any time.",
     "A változásokat automatikusan mentjük, és bármikor átállíthatod őket."},
    {"Choose the app's appearance and display language.", "Válaszd ki az alkalmazás megjelenését és nyelvét."},
    {"Restart is not required.", "Nem kell újraindítanod."},
    {"DATABASE TRANSFER", "ADATBÁZIS ÁTVITELE"},
    {"Transfer your vinyl collection between computers using a .db file.",
     "Vidd át a lemezgyűjteményedet egyik számítógépről a másikra egy .db fájllal."},
    {"Copy database", "Adatbázis másolása"},
    {"Import database", "Adatbázis importálása"},
    {"Save a complete copy of your tracks and saved Discogs metadata.",
     "Ments teljes másolatot a számaidról és a mentett Discogs-adatokról."},
    {"Replace this computer's collection with a database from another computer.",
     "Cseréld le ennek a számítógépnek a gyűjteményét egy másik számítógép adatbázisára."},
    {"Database export", "Adatbázis exportálása"},
    {"Database import", "Adatbázis importálása"},
    {"Database copied", "Adatbázis átmásolva"},
    {"Database imported", "Adatbázis importálva"},
    {"Import cancelled", "Importálás megszakítva"},
    {"Invalid database", "Érvénytelen adatbázis"},
    {"Export failed", "Sikertelen exportálás"},
    {"Import failed", "Sikertelen importálás"},
    {"The selected file is not a valid Morvel Vinyl Library database.",
     "A kiválasztott fájl nem érvényes Morvel Vinyl Library-adatbázis."},
    {"This replaces your entire local vinyl collection, including stored Discogs information. The collections are "
     "NOT merged. Your language and theme settings will stay unchanged. A dated backup of the current database will "
     "be made first. Continue?",
     "Ez lecseréli a teljes helyi lemezgyűjteményedet, a tárolt Discogs-adatokkal együtt. A gyűjtemények NEM "
     "olvadnak össze. A nyelv- és témabeállításaid nem változnak. Előbb dátumozott biztonsági mentés készül a "
     "jelenlegi adatbázisról. Folytatod?"},
    {"Cancel", "Mégse"},
    {"DATABASE RESET", "ADATBÁZIS ALAPHELYZETBE ÁLLÍTÁSA"},
    {"Reset database", "Adatbázis alaphelyzetbe állítása"},
    {"Permanently delete all tracks and stored Discogs metadata. No automatic backup is made.",
     "Minden szám és tárolt Discogs-adat végleges törlése. Automatikus biztonsági mentés nem készül."},
    {"Reset database — permanent deletion", "Adatbázis alaphelyzetbe állítása — végleges törlés"},
    {"WARNING: This will permanently delete your entire vinyl collection and all saved Discogs metadata. NO "
     "AUTOMATIC BACKUP WILL BE CREATED. If you have not used Copy database to make your own backup, your data will "
     "be lost. This cannot be undone. Continue?",
     "FIGYELEM: Ez véglegesen törli a teljes lemezgyűjteményedet és az összes mentett Discogs-adatot. AUTOMATIKUS "
     "BIZTONSÁGI MENTÉS NEM KÉSZÜL. Ha még nem készítettél saját mentést az Adatbázis másolása gombbal, az adataid "
     "elvesznek. Ez nem vonható vissza. Folytatod?"},
    {"Final confirmation", "Végső megerősítés"},
    {"Type RESET to permanently erase the database. Cancel to keep your collection.",
     "Írd be, hogy RESET, és az adatbázis véglegesen törlődik. A Mégse gombbal megtartod a gyűjteményedet."},
    {"Reset cancelled", "Alaphelyzetbe állítás megszakítva"},
    {"Database has been reset. No backup was created.",
     "Az adatbázis alaphelyzetbe állt. Biztonsági mentés nem készült."},
    {"Database reset", "Adatbázis alaphelyzetbe állítva"},
    {"Reset failed", "Sikertelen alaphelyzetbe állítás"},
    {"Database file saved to:", "Adatbázisfájl mentve ide:"},
    {"Database imported successfully. Previous collection backed up to:",
     "Az adatbázis importálása sikerült. A korábbi gyűjtemény biztonsági mentése itt van:"},
    // The catalogue-number hint again, now also telling where to find the number.
    {"Enter a Discogs release ID, URL or catalog number (e.g. YRT21). The catalog number is usually found on the "
     "record label or sleeve.",
     "Add meg a Discogs-kiadás azonosítóját, URL-jét vagy katalógusszámát (pl. YRT21). A katalógusszámot általában "
     "a lemez címkéjén vagy a borítón találod."},
};

// Barcode lookup.
const Entry SUPPLEMENT_1[] = {
    {"BARCODE LOOKUP", "VONALKÓD-KERESÉS"},
    {"Enter the barcode printed on the record sleeve. Select the correct pressing from Discogs results.",
     "Add meg a lemezborítóra nyomtatott vonalkódot. Válaszd ki a megfelelő préselést a Discogs találatai közül."},
    {"Enter the digits below the barcode on your record sleeve.",
     "Add meg a lemezborítódon a vonalkód alatt álló számjegyeket."},
    {"Find Barcode", "Vonalkód keresése"},
    {"You can still enter a barcode manually.", "A vonalkódot kézzel is beírhatod."},
    {"No readable barcode found. Try a sharper photo or enter the number manually.",
     "Nem található olvasható vonalkód. Próbálkozz élesebb fotóval, vagy írd be a számot kézzel."},
    {"Enter a valid numeric EAN/UPC barcode (8, 12, 13 or 14 digits).",
     "Adj meg egy érvényes, csak számjegyekből álló EAN/UPC vonalkódot (8, 12, 13 vagy 14 számjegy)."},
    {"Searching Discogs for barcode", "Vonalkód keresése a Discogson:"},
    {"No vinyl releases found for this barcode. Try the catalog number instead.",
     "Ehhez a vonalkódhoz nem található bakelitkiadás. Próbáld inkább a katalógusszámmal."},
    {"Select the exact pressing from the results.", "Válaszd ki a pontos préselést a találatok közül."},
    {"Discogs barcode search failed", "Sikertelen Discogs-vonalkódkeresés"},
};

// Revised wording ("szám" throughout) and the generic input hint.
const Entry SUPPLEMENT_2[] = {
    {"Add Track", "Szám hozzáadása"},
    {"BPM_DEMO_WARNING",
     "FIGYELEM: DEMÓVERZIÓ — A BPM-elemző fejlesztés alatt áll. A mért BPM téves lehet. Mindig ellenőrizd más "
     "módszerrel!"},
    {"Dark mode", "Sötét"},
    {"Light mode", "Világos"},
    {"Your vinyl records and tracks", "Lemezeid és Számaid"},
    {"Add New Track", "Szám hozzáadása"},
    {"Edit Track", "Szám adat szerkesztése"},
    {"Enter track details here. Your collection is on a separate page.",
     "Add meg a szám adatait. A gyűjtemény külön oldalon található."},
    {"Track title", "Szám címe"},
    {"Track Title", "Szám címe"},
    {"TRACK TITLE", "SZÁM CÍME"},
    {"TRACKS", "SZÁMOK"},
    {"FILTER TRACK TITLES", "SZÁMCÍMEK SZŰRÉSE"},
    {"Save Track", "szám mentése"},
    {"Delete Track", "szám törlése"},
    {"Track & Album Details", "szám és album adatai"},
    {"Album Tracklist", "Album számai"},
    {"Discogs information linked to this track.", "A Discogs-kiadás hozzárendelve a számhoz."},
    {"Pop & Dance", "Pop és dance"},
    {"No tracks found. Add your first track!", "Nincs találat. Add hozzá az első számot!"},
    {"* Required fields  ·  All tracks are saved together to your local database.",
     "* Kötelező mezők  ·  Minden szám a helyi adatbázisba kerül."},
    {"No Tracks", "Nincsenek számok"},
    {"Keychain Error", "Keychain hiba"},
    {"DJ MODE  OFF", "DJ MÓD: Kikapcsolva"},
    {"The selected file is not a valid Morvel Vinyl Library database.",
     "A kiválasztott fájl nem érvényes Vinyl Library-adatbázis."},
    {"Reset database — permanent deletion", "Adatbázis alaphelyzetbe állítása - végleges törlés"},
    {"Ready · Connect input and select its input device.",
     "Kész · Csatlakoztasd a bemenetet, és válaszd ki a bemeneti eszközét."},
};

// Software updates.
const Entry SUPPLEMENT_3[] = {
    {"SOFTWARE UPDATES", "SZOFTVERFRISSÍTÉSEK"},
    {"Software Updates", "Szoftverfrissítések"},
    {"Software Update", "Szoftverfrissítés"},
    {"Check for Updates", "Frissítések keresése"},
    {"Current version: ", "Jelenlegi verzió: "},
    {"Update available", "Frissítés érhető el"},
    {"Version {version} is available. Your version: {current}.",
     "Elérhető a(z) {version} verzió. Jelenlegi verzió: {current}."},
    {"Update", "Frissítés"},
    {"Not Now", "Most nem"},
    {"You are using the latest version.", "A legújabb verziót használod."},
    {"Could not check for updates. Try again later.", "Nem sikerült frissítéseket keresni. Próbáld újra később."},
    {"Downloading and verifying update…", "Frissítés letöltése és ellenőrzése…"},
    {"Automatic installation is unavailable. You can download the update from the website.",
     "Az automatikus telepítés nem érhető el. A frissítést letöltheted a weboldalról."},
};

// The personal note.
const Entry SUPPLEMENT_4[] = {
    {"Personal note (optional)", "Személyes megjegyzés (nem kötelező)"},
    {"e.g. Shelf A, crate 2, or anything you'd like to remember",
     "pl. A polc, 2. láda, vagy bármi, amit meg szeretnél jegyezni"},
    {"This note will be saved for every track on the album.",
     "Ezt a megjegyzést az album minden számához elmentjük."},
    {"Personal note", "Személyes megjegyzés"},
    {"Note", "Megjegyzés"},
};

// The three tempo engines.
const Entry TEMPO_ENGINES[] = {
    {"Select Original, Enhanced or Essentia above. Results are estimates.",
     "Fent válaszd ki az Original, az Enhanced vagy az Essentia módszert. Az eredmények becslések."},
    {"Essentia is available only when included with this app. Original and Enhanced always work.",
     "Az Essentia csak akkor érhető el, ha az alkalmazás tartalmazza. Az Original és az Enhanced mindig működik."},
};

// Windows that outlive the page they were opened from.
const Entry OUTLIVING_WINDOWS[] = {
    {"Releases are imported into the Add Vinyl page. Open Add Vinyl, then press “Import Selected Release” again.",
     "A kiadások a Lemez hozzáadása oldalra kerülnek. Nyisd meg a Lemez hozzáadása oldalt, majd nyomd meg újra a "
     "„Kiválasztott kiadás importálása” gombot."},
};

// Importing the whole Discogs collection.
const Entry COLLECTION_IMPORT[] = {
    {"DISCOGS COLLECTION", "DISCOGS-GYŰJTEMÉNY"},
    {"Import every release of your Discogs collection at once, with a preview first.",
     "Importáld egyszerre a Discogs-gyűjteményed összes kiadását, előtte átnézheted a listát."},
    {"Import Collection…", "Gyűjtemény importálása…"},
    {"Import Discogs Collection", "Discogs-gyűjtemény importálása"},
    {"Import your Discogs collection", "Importáld a Discogs-gyűjteményedet"},
    {"Every release not yet in your library is imported with its tracks, as Save Vinyl would store it. "
     "BPM stays empty.",
     "Minden kiadás, amely még nincs a gyűjteményedben, a számaival együtt kerül be, ahogy a Lemez mentése "
     "gomb mentené. A BPM üres marad."},
    {"Folder", "Mappa"},
    {"All releases", "Összes kiadás"},
    {"Uncategorized", "Besorolatlan"},
    {"{folder} ({count})", "{folder} ({count})"},
    {"Title", "Cím"},
    {"Year", "Év"},
    {"Format", "Formátum"},
    {"Label / Cat. No.", "Kiadó / katalógusszám"},
    {"Status", "Állapot"},
    {"Import", "Importálás"},
    {"Import 1 new release", "1 új kiadás importálása"},
    {"Import {count} new releases", "{count} új kiadás importálása"},
    {"Pause", "Szünet"},
    {"Resume", "Folytatás"},
    {"Stop", "Leállítás"},
    {"Reload List", "Lista frissítése"},
    {"Releases: {releases}  ·  new: {new}  ·  in library: {library}  ·  time at the Discogs pace: {time}",
     "Kiadások: {releases}  ·  új: {new}  ·  már a gyűjteményben: {library}  ·  idő a Discogs tempójában: {time}"},
    {"Reading your collection…", "A gyűjteményed beolvasása…"},
    {"Reading your collection: page {page} of {pages}…", "A gyűjteményed beolvasása: {page}. oldal / {pages}…"},
    {"{done} of {total} releases  ·  time left: {time}", "{done} / {total} kiadás  ·  hátralévő idő: {time}"},
    {"Importing: {release}", "Importálás: {release}"},
    {"Waiting for the next release…", "Várakozás a következő kiadásra…"},
    {"Paused", "Szüneteltetve"},
    {"Import finished. Imported: {imported} (tracks: {tracks})  ·  skipped: {skipped}  ·  failed: {failed}",
     "Az importálás kész. Importálva: {imported} (számok: {tracks})  ·  kihagyva: {skipped}  ·  sikertelen: "
     "{failed}"},
    {"Import stopped. Imported: {imported} (tracks: {tracks})  ·  skipped: {skipped}  ·  failed: {failed}  ·  "
     "still new: {new}",
     "Az importálás leállt. Importálva: {imported} (számok: {tracks})  ·  kihagyva: {skipped}  ·  sikertelen: "
     "{failed}  ·  még új: {new}"},
    {"Failed or unusable: {reasons}", "Sikertelen vagy használhatatlan: {reasons}"},
    {"new", "új"},
    {"in library", "a gyűjteményben"},
    {"importing…", "importálás…"},
    {"imported 1 track", "1 szám importálva"},
    {"imported {count} tracks", "{count} szám importálva"},
    {"no usable tracks", "nincs használható szám"},
    {"failed: {reason}", "sikertelen: {reason}"},
    {"listed twice", "kétszer szerepel a listában"},
    {"release id is not a number", "a kiadás azonosítója nem szám"},
    {"Invalid token", "Érvénytelen token"},
    {"Discogs denied access", "A Discogs megtagadta a hozzáférést"},
    {"Release not found", "A kiadás nem található"},
    {"Rate limit reached; retry later", "Elérted a kéréskorlátot; próbáld újra később"},
    {"under a minute", "kevesebb mint egy perc"},
    {"{minutes} min", "{minutes} perc"},
    {"{hours} h {minutes} min", "{hours} óra {minutes} perc"},
    {"Discogs refused access to your collection: {reason}",
     "A Discogs nem engedte beolvasni a gyűjteményedet: {reason}"},
    {"Could not read your collection: {reason}", "Nem sikerült beolvasni a gyűjteményedet: {reason}"},
    {"Could not read the library: {reason}", "Nem sikerült beolvasni a gyűjteményedet a gépről: {reason}"},
    {"Nothing new to import: every release of the list is in your library.",
     "Nincs mit importálni: a lista minden kiadása már a gyűjteményedben van."},
    {"Paused. Press Resume to continue where the import stopped.",
     "Szüneteltetve. Kattints a Folytatás gombra, és ott folytatjuk, ahol abbahagytuk."},
    {"Reading the collection was stopped.", "A gyűjtemény beolvasását leállítottad."},
    {"Network problem: {message}. The import is paused; press Resume to try again.",
     "Hálózati hiba: {message}. Az importálás szünetel; az újrapróbáláshoz kattints a Folytatás gombra."},
    {"Discogs refused the import: {reason}", "A Discogs elutasította az importálást: {reason}"},
    // Why a release or the listing could not be used.
    {"Discogs sent collection page {page} contradicting page 1",
     "a Discogs {page}. gyűjteményoldala ellentmond az 1. oldalnak"},
    {"Discogs sent collection page {page} with a page count that does not match {count} releases",
     "a Discogs {page}. gyűjteményoldalán az oldalak száma nem illik {count} kiadáshoz"},
    {"Discogs sent collection page {page} empty before the last page",
     "a Discogs {page}. gyűjteményoldala üres, pedig nem az utolsó"},
    {"Discogs sent more releases than announced on collection page {page}",
     "a Discogs a(z) {page}. gyűjteményoldalon több kiadást küldött, mint amennyit jelzett"},
    {"Discogs sent collection page {page} without its page count",
     "a Discogs {page}. gyűjteményoldaláról hiányzik az oldalak száma"},
    {"The collection is too large to list ({count} releases)",
     "a gyűjtemény túl nagy a listázáshoz ({count} kiadás)"},
    {"the release lists {count} tracks; at most {limit} can be imported",
     "a kiadás {count} számot sorol fel; legfeljebb {limit} importálható"},
    {"Discogs sent another release", "a Discogs egy másik kiadást küldött"},
    {"Discogs sent no release", "a Discogs nem küldött kiadást"},
    {"the release names no artist", "a kiadásnál nincs megadva előadó"},
    {"Discogs sent a malformed collection page", "a Discogs hibás gyűjteményoldalt küldött"},
    {"Discogs sent a malformed folder list", "a Discogs hibás mappalistát küldött"},
    {"Discogs did not name the token's user", "a Discogs nem adta meg, kié a token"},
    {"the title is longer than 32767 characters", "a cím hosszabb 32767 karakternél"},
    {"a title is longer than 32767 characters", "egy cím hosszabb 32767 karakternél"},
    {"a text is longer than 32767 characters", "egy szöveg hosszabb 32767 karakternél"},
    {"the artist is longer than 32767 characters", "az előadó neve hosszabb 32767 karakternél"},
    {"the genre is longer than 32767 characters", "a műfaj hosszabb 32767 karakternél"},
    {"a track position is longer than 32767 characters", "egy lemezpozíció hosszabb 32767 karakternél"},
    {"a folder name is longer than 32767 characters", "egy mappanév hosszabb 32767 karakternél"},
};

// The tap tempo control beside the BPM fields.
const Entry TAP_TEMPO[] = {
    {"Tap", "Ütem"},
};

// From a measured tempo to a track of the library.
const Entry TRACK_CHOOSER[] = {
    {"Use for a track…", "Használd egy számhoz…"},
    {"Choose a track and a tempo", "Válassz számot és tempót"},
    {"TEMPO FOR THE TRACK", "A SZÁM TEMPÓJA"},
    {"Measured", "Mért"},
    {"Half-time", "Fele"},
    {"Double-time", "Duplája"},
    {"The measured tempo. Pick half-time or double-time if the record calls for it.",
     "Ez a mért tempó. Ha a lemezhez az illik, válaszd a felét vagy a dupláját."},
    {"Suggested by the typical range of the chosen genre.", "A kiválasztott műfaj szokásos tartománya alapján javasolt."},
    {"Suggested by the analysis, which found this tempo also likely.",
     "Az elemzés javasolja: ezt a tempót is valószínűnek találta."},
    {"TRACK", "SZÁM"},
    {"Tracks without a tempo come first. Double-click a track or press Return to open it.",
     "A tempó nélküli számok vannak elöl. Kattints duplán egy számra, vagy nyomj Entert a megnyitásához."},
    {"Open in track form", "Megnyitás a szám űrlapján"},
    {"This track is no longer in the library. Choose another one.",
     "Ez a szám már nincs a gyűjteményben. Válassz egy másikat."},
};

// KEYRING: the Discogs token in the system keyring on desktops other than macOS.
const Entry KEYRING[] = {
    {"Your token is stored in the system keyring, not in the exported database.",
     "A tokenedet a rendszer kulcstartójában tároljuk, nem az exportált adatbázisban."},
    {"No system keyring answers: your token is kept only while the app runs.",
     "Nem válaszol rendszerkulcstartó: a tokenedet csak addig őrizzük, amíg az alkalmazás fut."},
    {"Token saved in the system keyring.", "A tokent elmentettük a rendszer kulcstartójába."},
    {"The system keyring did not take the token, so it is kept only while the app runs:",
     "A rendszer kulcstartója nem fogadta el a tokent, ezért csak addig őrizzük, amíg az alkalmazás fut:"},
};

// The analyzer's page: its subtitle, statuses, meter texts, result lines and the genre
// verdicts. Composed lines are whole templates; the page fills them after translating.
const Entry ANALYZER_STATUS[] = {
    {"Analyze audio from a compatible mixer or audio interface",
     "Elemezd egy kompatibilis keverőpult vagy hangkártya hangját"},
    {"Ready · Connect your mixer or audio interface and select its input device.",
     "Kész · Csatlakoztasd a keverőpultot vagy a hangkártyát, és válaszd ki a bemeneti eszközét."},
    {"Auto", "Automatikus"},
    {"Silent", "Csend"},
    {"INPUT SIGNAL · No usable audio detected", "BEMENETI JEL · Nem érkezik használható hang"},
    {"Audio input unavailable: this build needs PortAudio (libportaudio2) with ALSA, and libsoxr",
     "A hangbemenet nem érhető el: ehhez a változathoz PortAudio (libportaudio2) kell ALSA-val, és libsoxr"},
    {"Audio setup: %1", "Hangbeállítás: %1"},
    {"no audio input layer in this build", "ebben a változatban nincs hangbemeneti réteg"},
    {"Input meter unavailable: %1", "A jelszintmérő nem érhető el: %1"},
    {"Recording %1 seconds from %2 (%3)…", "Felvétel %1 másodpercig innen: %2 (%3)…"},
    {"Analysis failed: %1", "Sikertelen elemzés: %1"},
    {"No usable signal on input %1 (%2 dB). Try Auto or another input.",
     "Nincs használható jel a(z) %1 bemeneten (%2 dB). Próbáld az Automatikus beállítást vagy egy másik bemenetet."},
    {"no tempo was measured", "nem sikerült tempót mérni"},
    {"No usable audio signal. Check your mixer input and level.",
     "Nincs használható hangjel. Ellenőrizd a keverőpult bemenetét és jelszintjét."},
    {"Insufficient stable beats detected", "Nem található elég stabil ütés"},
    {"Input %1 · %2 · %3", "Bemenet %1 · %2 · %3"},
    {"Original estimator", "Original becslő"},
    {"Enhanced estimator", "Enhanced becslő"},
    {"Demo estimate; verify independently.", "Demóbecslés; ellenőrizd más módszerrel is."},
    {"Demo estimate; check half/double-time and verify by ear.",
     "Demóbecslés; nézd meg a fél és a dupla tempót is, és ellenőrizd füllel."},
    {"Low beat confidence; manually check the tempo.", "Bizonytalan ütemfelismerés; ellenőrizd kézzel a tempót."},
    {"Check half/double-time and verify by ear.", "Nézd meg a fél és a dupla tempót is, és ellenőrizd füllel."},
    {"Weak or changing beat; verify the tempo by ear.", "Gyenge vagy változó ütem; ellenőrizd füllel a tempót."},
    {"Half-time %1 BPM is also likely; verify by ear.",
     "A fele, %1 BPM is valószínű; ellenőrizd füllel."},
    {"Double-time %1 BPM is also likely; verify by ear.",
     "A duplája, %1 BPM is valószínű; ellenőrizd füllel."},
    {"Last analysis: %1", "Legutóbbi elemzés: %1"},
    {"Last analysis: %1 · Beat confidence %2 (not a probability)",
     "Legutóbbi elemzés: %1 · Ütembiztonság %2 (nem valószínűség)"},
    {"%1  |  Typical %2–%3 · Extended %4–%5 BPM", "%1  |  Jellemző %2–%3 · Tágabb %4–%5 BPM"},
    {"%1  |  Typical %2–%3 · Extended %4–%5 BPM  ·  Uses %6 range",
     "%1  |  Jellemző %2–%3 · Tágabb %4–%5 BPM  ·  A(z) %6 tartományát használja"},
    {"Unknown / Other  ·  No fixed range", "Ismeretlen / egyéb  ·  Nincs rögzített tartomány"},
    {"Run analysis to check the selected genre range.",
     "Futtasd az elemzést, hogy ellenőrizd a kiválasztott műfaj tartományát."},
    {"typical", "jellemző"},
    {"extended", "tágabb"},
    {"review", "ellenőrizendő"},
    {"unknown", "ismeretlen"},
    {"Within the typical DJ range. This does not prove the BPM is correct.",
     "A szokásos DJ-tartományon belül. Ez nem bizonyítja, hogy a BPM helyes."},
    {"Outside typical range but plausible; verify the recording.",
     "A szokásos tartományon kívül, de elképzelhető; ellenőrizd a felvételt."},
    {"Outside extended range: manual review recommended.",
     "A tágabb tartományon is kívül: érdemes kézzel ellenőrizni."},
    {"Outside extended range: manual review recommended. Possible interpretation: %1.",
     "A tágabb tartományon is kívül: érdemes kézzel ellenőrizni. Lehetséges értelmezés: %1."},
    {"Half-time: %1", "Fele: %1"},
    {"Double-time: %1", "Duplája: %1"},
};

// The Add Vinyl page's Discogs import statuses.
const Entry ADD_VINYL_STATUS[] = {
    {"Searching Discogs…", "Keresés a Discogson…"},
    {"No matching vinyl releases. Check spelling or use a release URL.",
     "Nincs egyező bakelitkiadás. Ellenőrizd a helyesírást, vagy adj meg egy kiadás-URL-t."},
    {"Found %1 possible releases. Select the correct pressing.",
     "%1 lehetséges kiadás található. Válaszd ki a megfelelő préselést."},
    {"Loading selected release %1…", "A(z) %1 kiválasztott kiadás betöltése…"},
    {"No usable tracks in release.", "A kiadásban nincs használható szám."},
    {"The release lists %1 tracks; at most %2 can be imported.",
     "A kiadás %1 számot sorol fel; legfeljebb %2 importálható."},
    {"Import cancelled; draft unchanged.", "Importálás megszakítva; a piszkozat nem változott."},
    {"Imported %1 tracks from Discogs release %2. Fill in BPM and verify positions and RPM before saving.",
     "%1 szám importálva a(z) %2 Discogs-kiadásból. Mentés előtt töltsd ki a BPM-et, és ellenőrizd a pozíciókat "
     "és az RPM-et."},
};

// Why a Discogs request failed, in the statuses of Add Vinyl and the details window.
const Entry DISCOGS_FAILURES[] = {
    {"Missing Discogs API token.", "Hiányzik a Discogs API-token."},
    {"Unsupported Discogs API endpoint", "Nem támogatott Discogs API-végpont"},
    {"Discogs response exceeds size limit", "A Discogs válasza túllépi a méretkorlátot"},
    {"Blocked cross-host redirect", "Letiltott átirányítás egy másik gépre"},
    {"Invalid Discogs release response", "Érvénytelen Discogs-kiadásválasz"},
};

// The captions of the details window's fields (shown upper-cased).
const Entry DETAILS_CAPTIONS[] = {
    {"Release ID", "Kiadásazonosító"},
    {"Country", "Ország"},
    {"Released", "Megjelenés"},
    {"Label / catalog number", "Kiadó / katalógusszám"},
    {"Genres", "Műfajok"},
    {"Styles", "Stílusok"},
};

// Captions of the sidebar and the track form that had no entry of their own.
const Entry CAPTIONS[] = {
    {"By Morvel", "Készítette: Morvel"},
    {"Artist *", "Előadó *"},
    {"Track title *", "Zeneszám címe *"},
};

// The library head's titles that must fit their column at its narrowest (the Note
// column is 54 px there): the usual Hungarian abbreviation.
const Entry LIBRARY_HEAD[] = {
    {"Note", "Megj."},
};

// TEMPO_HINTS: the chooser's line when the analysis found the other octave also likely.
const Entry TEMPO_HINTS[] = {
    {"The measured tempo. The analysis found half-time also likely: pick it if the record calls for it.",
     "Ez a mért tempó. Az elemzés a felét is valószínűnek találta: ha a lemezhez az illik, válaszd azt."},
    {"The measured tempo. The analysis found double-time also likely: pick it if the record calls for it.",
     "Ez a mért tempó. Az elemzés a dupláját is valószínűnek találta: ha a lemezhez az illik, válaszd azt."},
    {"Suggested by the typical range of the chosen genre. The analysis found half-time also likely.",
     "A kiválasztott műfaj szokásos tartománya alapján javasolt. Az elemzés a felét is valószínűnek találta."},
    {"Suggested by the typical range of the chosen genre. The analysis found double-time also likely.",
     "A kiválasztott műfaj szokásos tartománya alapján javasolt. Az elemzés a dupláját is valószínűnek találta."},
};

// Why a row of the collection listing cannot be imported.
const Entry COLLECTION_ROWS[] = {
    {"release id is out of range", "a kiadás azonosítója kívül esik az érvényes tartományon"},
};

// KEYRING_LOCK_AND_TOKEN_FORM: a locked system keyring at the token prompt, and a token
// refused for its form (typed, or found stored).
const Entry KEYRING_LOCK_AND_TOKEN_FORM[] = {
    {"The system keyring is locked: it asks to be unlocked when the token is saved, and if you decline, your "
     "token is kept only while the app runs.",
     "A rendszer kulcstartója zárolva van: a token mentésekor kéri a feloldását, és ha ezt elutasítod, a "
     "tokenedet csak addig őrizzük, amíg az alkalmazás fut."},
    {"The system keyring stayed locked, so your token is kept only while the app runs.",
     "A rendszer kulcstartója zárolva maradt, ezért a tokenedet csak addig őrizzük, amíg az alkalmazás fut."},
    {"The token is longer than any Discogs token (more than 200 characters).",
     "A token hosszabb bármely Discogs-tokennél (200 karakternél több)."},
    {"The token holds a space, a line break or another character that no Discogs token has.",
     "A tokenben szóköz, sortörés vagy más olyan karakter van, amilyen egy Discogs-tokenben sosincs."},
    // TRACK_KEYS: why a file chosen for import is refused for its table of musical keys.
    {"Track key schema is incompatible.", "A hangnemek táblájának szerkezete nem megfelelő."},
};

// MUSICAL_KEYS: the Key field and column, and the refusal of a text that names no key.
const Entry MUSICAL_KEYS[] = {
    {"Key", "Hangnem"},
    {"Key must be a musical key such as 8A, Am, A minor, a-moll or 1m, or empty.",
     "A hangnem zenei hangnem legyen, például 8A, Am, A minor, a-moll vagy 1m, vagy maradjon üres."},
};

// ANALYZER_KEY: the analyzer's pitch field and key result, the chooser's key, and the
// track form's Key field.
const Entry ANALYZER_KEY[] = {
    {"Pitch", "Pitch-állás"},
    {"The turntable's pitch fader setting while recording. Tempo and key are given at 0 %.",
     "A lemezjátszó pitch-csúszkájának állása a felvétel alatt. A tempó és a hangnem 0 %-ra számolva."},
    {"KEY", "HANGNEM"},
    {"Certain", "Biztos"},
    {"Likely", "Valószínű"},
    {"Uncertain", "Bizonytalan"},
    {"Runner-up: %1", "Második jelölt: %1"},
    {"The key at 0 % may be %1 or %2: the shift lies near half a semitone. Check it by ear.",
     "A hangnem 0 %-on %1 vagy %2 is lehet: az eltolás közel negyedhangnyi. Ellenőrizd hallás alapján."},
    {"No key: no usable audio signal.", "Nincs hangnem: nincs használható hangjel."},
    {"No key: the recording has no clear tonal content.",
     "Nincs hangnem: a felvételnek nincs egyértelmű tonális tartalma."},
    {"At 0 % pitch · as heard at %1 %: %2 BPM, %3", "0 %-os pitch-állásra számolva · ahogy %1 %-on szólt: %2 BPM, %3"},
    {"At 0 % pitch · as heard at %1 %: %2 BPM", "0 %-os pitch-állásra számolva · ahogy %1 %-on szólt: %2 BPM"},
    {"Key: %1", "Hangnem: %1"},
    {"Optional, e.g. 8A, Am, A minor or 1m", "Nem kötelező, pl. 8A, Am, a-moll vagy 1m"},
    {"Invalid key", "Érvénytelen hangnem"},
};

// KEY_DISPLAY: the key notation on the Settings page. "Open Key (1m, 1d)" is the notation's name and reads the same in both languages,
// so it has no entry.
const Entry KEY_DISPLAY[] = {
    {"Key notation", "Hangnemjelölés"},
    {"Classical (A minor, C major)", "Klasszikus (a-moll, C-dúr)"},
    {"Key wheel (1A–12B)", "Hangnemkerék (1A–12B)"},
};

// LIBRARY_KEY_COLUMN: the library's Key column, shown or hidden from the head's menu.
const Entry LIBRARY_KEY_COLUMN[] = {
    {"Could not save the display choices: {reason}", "Nem sikerült menteni a megjelenítési beállításokat: {reason}"},
};

// MIX_FINDER: the mix finder window ("Find mixes…"), its entry points, relations and lines.
const Entry MIX_FINDER[] = {
    {"Find mixes…", "Keverések keresése…"},
    {"Find mixes for this record", "Keverések ehhez a lemezhez"},
    {"CURRENT RECORD", "A MOSTANI LEMEZ"},
    {"The record just measured", "Az imént mért lemez"},
    {"No tempo stored for this record.", "Ennek a lemeznek nincs tárolt tempója."},
    {"At 0 %: %1 · as played at %2: %3", "0 %-on: %1 · ahogy %2 pitch-csel szól: %3"},
    {"no key", "nincs hangnem"},
    {"Deck range", "A lejátszó tartománya"},
    {"The deck's range is a percentage above 0, such as 8 or 16.", "A lejátszó tartománya 0-nál nagyobb százalék, például 8 vagy 16."},
    {"Rule", "Szabály"},
    {"Strict", "Szigorú"},
    {"Wide", "Tág"},
    {"Strict: same key, ±1, relative", "Szigorú: azonos hangnem, ±1, párhuzamos"},
    {"Wide: also relative ±1 and ±2", "Tág: ezen felül párhuzamos ±1 és ±2"},
    {"Current deck's pitch", "A mostani lejátszó pitch-e"},
    {"Search the list…", "Keresés a listában…"},
    {"All genres", "Minden műfaj"},
    {"Pitch to set", "Beállítandó pitch"},
    {"Sounds in", "Így szól"},
    {"Relation", "Viszony"},
    {"Location", "Hely"},
    {"half tempo", "fél tempó"},
    {"double tempo", "dupla tempó"},
    {"same key", "azonos hangnem"},
    {"relative", "párhuzamos"},
    {"relative +1", "párhuzamos +1"},
    {"relative −1", "párhuzamos −1"},
    {"between keys", "két hangnem között"},
    {"no match", "nem illik"},
    {"tempo only", "csak tempó"},
    {"Out of the deck's range", "A lejátszó tartományán kívül"},
    {"%1 compatible · %2 in the deck's range · %3 of %4 listed", "%1 illő · %2 a lejátszó tartományában · %4 lemezből %3 látszik"},
    {"This record has no tempo, so no record can be matched to it. Store its tempo first.", "Ennek a lemeznek nincs tempója, így egyetlen lemez sem illeszthető hozzá. Előbb tárold a tempóját."},
    {"No other record of the library has a tempo to match.", "A könyvtárban nincs más lemez, amelynek tempója volna."},
    {"No record matches the search and the genre.", "Egyetlen lemez sem felel meg a keresésnek és a műfajnak."},
    {"The current record has no key: every record is listed by tempo only.", "A mostani lemeznek nincs hangneme: minden lemez csak tempó szerint szerepel."},
    {"This record is no longer in the library.", "Ez a lemez már nincs a könyvtárban."},
};

// CRATES: why a file chosen for import is refused for its crate tables, and why a crate
// name is refused.
const Entry CRATES[] = {
    {"The crate tables are damaged or incompatible.", "A ládák táblái sérültek vagy nem megfelelők."},
    {"A crate needs a name.", "A ládának nevet kell adni."},
    {"A crate name can be at most 200 characters long.", "A láda neve legfeljebb 200 karakter hosszú lehet."},
    {"There is already a crate with this name.", "Már van ilyen nevű láda."},
};

// RECORD_LOCATION: the hint of the Location field of the track form and the Add Vinyl
// page, and the track form's question for the rest of the record. The caption
// "Location" ("Hely") is the mix finder's column's entry.
const Entry RECORD_LOCATION[] = {
    {"Optional, e.g. Shelf B / 3 or Crate 7", "Nem kötelező, pl. B polc / 3 vagy 7. láda"},
    {"Also set this location for the other track of the record?",
     "A lemez másik számánál is ez legyen a hely?"},
    {"Also set this location for the other %1 tracks of the record?",
     "A lemez másik %1 számánál is ez legyen a hely?"},
};

// LIBRARY_LOCATION: the library's location filters in the filter panel, and a failure
// to read which records are out in a bag. The Location column's title and head menu
// entry use "Location" (MIX_FINDER).
const Entry LIBRARY_LOCATION[] = {
    {"FILTER BY LOCATION", "SZŰRÉS HELY SZERINT"},
    {"Starts with…", "Így kezdődik…"},
    {"Without a location", "Hely nélkül"},
    {"Out in a bag", "Táskában van"},
    {"Could not read the crates: {reason}", "Nem sikerült beolvasni a ládákat: {reason}"},
};

// CRATE_PAGE: the Crates page, a bag's pull list and check-in, and "Add to crate…".
const Entry CRATE_PAGE[] = {
    {"Crates", "Ládák"},
    {"Lists of records, and the bag you pack for a gig", "Lemezlisták és a fellépésre bepakolt táska"},
    {"CRATES", "LÁDÁK"},
    {"New crate…", "Új láda…"},
    {"Rename…", "Átnevezés…"},
    {"Delete…", "Törlés…"},
    {"Gig date (bag)", "Fellépés napja (táska)"},
    {"YYYY-MM-DD", "ÉÉÉÉ-HH-NN"},
    {"Packed", "Bepakolva"},
    {"Back on the shelf", "Vissza a polcon"},
    {"Move up", "Feljebb"},
    {"Move down", "Lejjebb"},
    {"Remove from crate", "Kivétel a ládából"},
    {"bag", "táska"},
    {"No crate yet: make one with New crate…", "Még nincs láda: készíts egyet az Új láda… gombbal"},
    {"no location", "nincs hely"},
    {"mixed", "vegyes"},
    {"1 record", "1 lemez"},
    {"%1 records", "%1 lemez"},
    {"about %1 kg", "kb. %1 kg"},
    {"Nothing is out: every packed record is back on the shelf.", "Semmi sincs kint: minden bepakolt lemez visszakerült a polcra."},
    {"Still out: %1 of %2", "Még kint: %1 / %2"},
    {"New crate", "Új láda"},
    {"Name of the crate:", "A láda neve:"},
    {"Rename crate", "Láda átnevezése"},
    {"Delete crate", "Láda törlése"},
    {"Delete the crate “%1”? Its records stay in the library.", "Törlöd a(z) „%1” ládát? A lemezei a gyűjteményben maradnak."},
    {"Enter the gig's date as YYYY-MM-DD, or clear the field.", "A fellépés napját ÉÉÉÉ-HH-NN alakban add meg, vagy ürítsd ki a mezőt."},
    {"Add to crate…", "Hozzáadás ládához…"},
    {"Choose the crate for this record:", "Válaszd ki a ládát ehhez a lemezhez:"},
    {"Add", "Hozzáadás"},
    {"This record is in “%1” already.", "Ez a lemez már benne van ebben a ládában: „%1”."},
    {"Choose a record in the list first.", "Előbb válassz egy lemezt a listában."},
};

// RECORD_WEIGHT: the weight of one record in Settings, for a bag's estimated weight.
const Entry RECORD_WEIGHT[] = {
    {"Weight of one record", "Egy lemez súlya"},
    {"Used for the estimated weight of a gig bag.", "Ebből becsüljük a fellépésre vitt táska súlyát."},
};

const Entry PRINT_OUTPUT[] = {
    {"Print", "Nyomtatás"},
    {"Save as PDF", "Mentés PDF-ként"},
    {"PDF files (*.pdf)", "PDF-fájlok (*.pdf)"},
    {"Could not write the PDF file: {reason}", "Nem sikerült megírni a PDF-fájlt: {reason}"},
    {"Could not print: {reason}", "Nem sikerült nyomtatni: {reason}"},
};

// PRINT_LISTS: printed lists of a crate, a bag and the library's listing: the entry
// points, their dialog, and the lists' header and page numbers.
const Entry PRINT_LISTS[] = {
    {"Print list…", "Lista nyomtatása…"},
    {"Paper", "Papír"},
    {"A4 (210 × 297 mm)", "A4 (210 × 297 mm)"},
    {"Letter (8.5 × 11 in)", "Letter (8,5 × 11 hüvelyk)"},
    {"Save as PDF…", "Mentés PDF-ként…"},
    {"Preview…", "Előnézet…"},
    {"Print…", "Nyomtatás…"},
    {"Page {page} of {pages}", "{page}. oldal (összesen {pages})"},
    {"Pull list for the gig on %1", "Szedőlista a fellépéshez: %1"},
    {"Library listing", "A gyűjtemény listája"},
    {"1 track", "1 szám"},
    {"%1 tracks", "%1 szám"},
    {"%1 of %2 tracks", "%1 szám (összesen %2)"},
    {"Search: “%1”", "Keresés: „%1”"},
    {"Location: %1", "Hely: %1"},
    {"In key order", "Hangnem szerinti sorrendben"},
    {"In location order", "Hely szerinti sorrendben"},
};

// STICKERS: sleeve stickers on a label sheet: the dialog, its sheets and refusals, the
// track table's heads printed on each sticker, and the entries that open it.
const Entry STICKERS[] = {
    {"Print stickers…", "Matricák nyomtatása…"},
    {"Print stickers", "Matricák nyomtatása"},
    {"Stickers", "Matricák"},
    {"Pos.", "Poz."},
    {"Speed", "Sebesség"},
    {"(mixed)", "(vegyes)"},
    {"Label sheet", "Címkeív"},
    {"A4, 3 × 8 labels of 70 × 37 mm", "A4, 3 × 8 címke, 70 × 37 mm"},
    {"Letter, 3 × 10 labels of 2⅝ × 1 in", "Letter, 3 × 10 címke, 2⅝ × 1 hüvelyk"},
    {"Custom grid", "Egyéni rács"},
    {"Columns", "Oszlopok"},
    {"Rows", "Sorok"},
    {"Label width", "Címke szélessége"},
    {"Label height", "Címke magassága"},
    {"Left margin", "Bal margó"},
    {"Top margin", "Felső margó"},
    {"Gap between columns", "Oszlopköz"},
    {"Gap between rows", "Sorköz"},
    {"Start at label", "Kezdés ennél a címkénél"},
    {"Row", "Sor"},
    {"Column", "Oszlop"},
    {"or number", "vagy sorszám"},
    {"Labels before it are left empty, so a partly used sheet can be used up.", "Az előtte lévő címkék üresen maradnak, így egy megkezdett ív is felhasználható."},
    {"Stickers: {stickers} · Sheets: {sheets}", "Matricák: {stickers} · Ívek: {sheets}"},
    {"A label sheet needs at least one column.", "A címkeívnek legalább egy oszlopa kell legyen."},
    {"A label sheet needs at least one row.", "A címkeívnek legalább egy sora kell legyen."},
    {"A label sheet has at most 40 columns and 40 rows.", "Egy címkeíven legfeljebb 40 oszlop és 40 sor lehet."},
    {"A label is at least 20 mm wide and 10 mm high.", "Egy címke legalább 20 mm széles és 10 mm magas."},
    {"Margins and gaps cannot be negative.", "A margók és a közök nem lehetnek negatívak."},
    {"The labels do not fit across the paper.", "A címkék nem férnek el a papír szélességében."},
    {"The labels do not fit down the paper.", "A címkék nem férnek el a papír magasságában."},
    {"The start position is not on the sheet.", "A kezdő pozíció nincs rajta az íven."},
};

// A crate whose stored name has nothing to show (a file another tool wrote).
const Entry CRATE_NAMES_SHOWN[] = {
    {"Unnamed crate", "Névtelen láda"},
};

// The collection as a spreadsheet: the CSV export, the import's preview and its messages.
const Entry SPREADSHEET[] = {
    {"CSV ▾", "CSV ▾"},
    {"Export listing as CSV…", "A lista exportálása CSV-be…"},
    {"Import CSV…", "CSV importálása…"},
    {"Export as CSV…", "Exportálás CSV-be…"},
    {"Export as CSV", "Exportálás CSV-be"},
    {"CSV files (*.csv)", "CSV-fájlok (*.csv)"},
    {"CSV files (*.csv);;All files (*)", "CSV-fájlok (*.csv);;Minden fájl (*)"},
    {"Tracks written to {file}: {count}.", "A fájlba írt számok ({file}): {count}."},
    {"Import a CSV file", "CSV-fájl importálása"},
    {"Line", "Sor"},
    {"Release", "Kiadás"},
    {"refused: {reason}", "elutasítva: {reason}"},
    {"This program's export: the new tracks are added with their keys, locations and crates. Nothing is stored before you press the button below.", "A program saját exportja: az új számok a hangnemükkel, helyükkel és ládáikkal együtt kerülnek be. Semmi sem tárolódik, amíg meg nem nyomod a lenti gombot."},
    {"A Discogs collection export: the new releases go to the collection import, which fetches them from Discogs at its pace. Nothing is stored before you press the button below.", "Discogs-gyűjteményexport: az új kiadások a gyűjteményimportba kerülnek, amely a saját ütemében tölti le őket a Discogsról. Semmi sem tárolódik, amíg meg nem nyomod a lenti gombot."},
    {"{total} rows: {new} new, {held} already in your library, {refused} refused.", "{total} sor: {new} új, {held} már a gyűjteményben, {refused} elutasítva."},
    {"The list shows the first {count} rows.", "A listában az első {count} sor látható."},
    {"Nothing can be imported from this file: {reason}", "Ebből a fájlból semmi sem importálható: {reason}"},
    {"Add {count} new tracks", "{count} új szám hozzáadása"},
    {"Queue {count} new releases", "{count} új kiadás sorba állítása"},
    {"A collection import is running: wait until it ends or stop it, then try again.", "Gyűjteményimport fut: várd meg a végét, vagy állítsd le, aztán próbáld újra."},
    {"Tracks added to your library: {count}.", "A gyűjteményedbe került számok: {count}."},
    {"Nothing was stored: {reason}", "Semmi sem tárolódott: {reason}"},
    {"The file cannot be opened: {reason}", "A fájl nem nyitható meg: {reason}"},
    {"The file cannot be written: {reason}", "A fájl nem írható: {reason}"},
    {"The file is empty.", "A fájl üres."},
    {"The file has a header row but no rows after it.", "A fájlnak van fejléce, de utána nincs egy sor sem."},
    {"The header row is neither this program's export nor a Discogs collection export.", "A fejléc sem a program saját exportjáé, sem egy Discogs-gyűjteményexporté."},
    {"The header row has no \"{name}\" column.", "A fejlécben nincs „{name}” oszlop."},
    {"The file is in UTF-16; save it as UTF-8 and try again.", "A fájl UTF-16 kódolású; mentsd UTF-8-ként, és próbáld újra."},
    {"Line {line} is not UTF-8 text (Latin-1, perhaps); save the file as UTF-8 and try again.", "A(z) {line}. sor nem UTF-8 szöveg (talán Latin-1); mentsd a fájlt UTF-8-ként, és próbáld újra."},
    {"Line {line} holds binary data: this is no CSV text file.", "A(z) {line}. sorban bináris adat van: ez nem CSV-szövegfájl."},
    {"The quote opened on line {line} is never closed.", "A(z) {line}. sorban nyitott idézőjel sehol sincs lezárva."},
    {"Line {line} has text after a closing quote.", "A(z) {line}. sorban szöveg áll egy záró idézőjel után."},
    {"The file is larger than 512 MB.", "A fájl nagyobb 512 MB-nál."},
    {"The file has more than {count} rows.", "A fájlban több mint {count} sor van."},
    {"The file changed after the preview; open it again.", "A fájl megváltozott az előnézet óta; nyisd meg újra."},
    {"{count} cells where the header has {expected}", "{count} cella, a fejlécben pedig {expected} van"},
    {"a cell is longer than 1 MB", "egy cella hosszabb 1 MB-nál"},
    {"no artist and no track title", "nincs sem előadó, sem számcím"},
    {"the BPM \"{value}\" is not a number", "a(z) „{value}” BPM nem szám"},
    {"the key \"{value}\" names no key", "a(z) „{value}” nem hangnem"},
    {"a crate name is refused: {reason}", "egy ládanév nem elfogadható: {reason}"},
    {"the release id \"{value}\" is not a number", "a(z) „{value}” kiadásazonosító nem szám"},
    {"the release is listed before, on line {line}", "a kiadás már szerepel korábban, a(z) {line}. sorban"},
};

// START_READING: the library while a start reads every track (no usable snapshot of the
// listing from the last run).
const Entry START_READING[] = {
    {"Reading the collection… {percent} %", "A gyűjtemény beolvasása… {percent} %"},
    {"Reading the collection…", "A gyűjtemény beolvasása…"},
};

// PRINT_PROGRESS: a file or print job written on a background job: its progress
// dialog, a job the system kept after a stop, and the preview's page limit.
const Entry PRINT_PROGRESS[] = {
    {"Laying out the pages…", "Az oldalak tördelése…"},
    {"Writing page {page} of {pages}…", "{page}. oldal írása (összesen {pages})…"},
    {"Stopping…", "Leállítás…"},
    {"Printing was stopped, but the system could not withdraw the job: the pages sent before may still print.",
     "A nyomtatás leállt, de a rendszer nem tudta visszavonni a feladatot: a már elküldött oldalak még "
     "kinyomtatódhatnak."},
    {"This document has {pages} pages; the preview shows up to {limit}. Save it as a PDF file to look through it.",
     "A dokumentum {pages} oldalas; az előnézet legfeljebb {limit} oldalt mutat. Mentsd PDF-fájlként, és abban "
     "lapozd végig."},
};

// SPREADSHEET_JOBS: the CSV files read and written on a background job.
const Entry SPREADSHEET_JOBS[] = {
    {"Reading the file… {percent} %", "A fájl beolvasása… {percent} %"},
    {"Writing the file… {percent} %", "A fájl írása… {percent} %"},
    {"Checking the file again… {percent} %", "A fájl újraellenőrzése… {percent} %"},
    {"The file changed while it was read; open it again once it is saved.",
     "A fájl megváltozott beolvasás közben; nyisd meg újra, ha már elmentették."},
};

// English wordings that differ from the key they belong to. The left side is the lookup key and
// has to stay character for character as it is, down to the two spaces in "DJ MODE  OFF" and the
// long dash in the reset entry, because the Hungarian tables use the same keys. To change what an
// English reader gets, edit the right side. Changing the left side would detach the entry from its
// key here and leave its Hungarian partner behind under the old one.
const Entry EN_REVISIONS[] = {
    {"Ready · Connect input and select its input device.", "Ready - Connect input and select its input device."},
    {"DJ MODE  OFF", "DJ MODE: OFF"},
    {"The selected file is not a valid Morvel Vinyl Library database.",
     "The selected file is not a valid Vinyl Library database."},
    {"Reset database — permanent deletion", "Reset database - permanent"},
};

// One assembled table, kept in two forms at once: a list that remembers the order of entries and a
// hash for finding one key quickly. Both hold the same keys, each key once, with the same text.
// That holds only as long as entries go in through add, since the fields are public and nothing
// else keeps them in step.
struct Table {
    // Pairs of key and text in the order in which each key was first added. A replaced entry keeps
    // its old place: "Add Track" is the second entry of BASE, so it stays at index 1 even after
    // SUPPLEMENT_2 gives it the text "Szám hozzáadása".
    std::vector<std::pair<QString, QString>> ordered;
    // The same pairs by key. The hash has no dependable order, which is why the list exists beside
    // it. Keys are compared exactly, with case and punctuation, so "Track title", "Track Title",
    // "TRACK TITLE" and "Track title *" are four separate entries, and revising one leaves the
    // other three alone.
    QHash<QString, QString> map;

    // Puts one entry into both forms. A new key is inserted in the hash and appended to the list;
    // a known key has only its text replaced, in both places. The last call for a key therefore
    // decides its text, while the first call decides its position. Placeholders such as {count} or
    // %1 are stored as plain characters: nothing here fills them or compares them between key and
    // text.
    void add(const Entry& e)
    {
        // The tables contain characters outside ASCII in keys as well as in texts, such as "·",
        // "…" and "—", so both sides are decoded as UTF-8. The source has to be saved and compiled
        // so that its literals are UTF-8 bytes; otherwise a key with such a character would not
        // equal the QString that a caller looks up.
        const QString key = QString::fromUtf8(e.key);
        // Long texts are written as several adjacent literals, which the compiler joins before
        // they get here. The space at the end of one piece is thus part of the sentence: dropping
        // it joins two words, and in a key it also makes a different key that lookups with the old
        // wording miss.
        const QString text = QString::fromUtf8(e.text);
        // The iterator serves both the test and the replacement below, so a repeated key is hashed
        // once. It must not be used after the insert in the first branch, because inserting may
        // rebuild the hash and invalidate it.
        auto it = map.find(key);
        if (it == map.end()) {
            // Key and text go into two containers, but QString shares its character data between
            // copies, so the second copy costs little more than a reference count.
            map.insert(key, text);
            // The only place where the list grows. Since it is reached just when the hash lacked
            // the key, the list cannot get a second pair for the same key.
            ordered.emplace_back(key, text);
        } else {
            *it = text;
            // The hash already has the new text at this point; the list has to follow, or
            // hu_entries would give the old wording while hu_lookup gives the new one. The list
            // has no index by key, so it is searched from start to end. This cost arises only for
            // repeated keys and only while a table is being built, not during lookups.
            for (auto& [k, v] : ordered)
                if (k == key)
                    v = text;
        }
    }
    // Takes the array by reference so that its length N is deduced from the declaration. A table
    // can grow or shrink without a count or an end marker to maintain, and a one-entry table such
    // as TAP_TEMPO works the same way. Passing a bare pointer would not compile, as its length
    // would be lost.
    template <size_t N>
    void add_all(const Entry (&entries)[N])
    {
        // Entries are added from first to last, so the rule that the later one wins also applies
        // within a single array, not just between arrays.
        for (const Entry& e : entries)
            add(e);
    }
};

const Table& hu()
{
    static const Table table = [] {
        Table t;
        t.add_all(BASE);
        t.add_all(SUPPLEMENT_1);
        t.add_all(SUPPLEMENT_2);
        t.add_all(SUPPLEMENT_3);
        t.add_all(SUPPLEMENT_4);
        t.add_all(TEMPO_ENGINES);
        t.add_all(OUTLIVING_WINDOWS);
        t.add_all(COLLECTION_IMPORT);
        t.add_all(TAP_TEMPO);
        t.add_all(TRACK_CHOOSER);
        t.add_all(KEYRING);
        t.add_all(ANALYZER_STATUS);
        t.add_all(ADD_VINYL_STATUS);
        t.add_all(DISCOGS_FAILURES);
        t.add_all(DETAILS_CAPTIONS);
        t.add_all(CAPTIONS);
        t.add_all(LIBRARY_HEAD);
        t.add_all(TEMPO_HINTS);
        t.add_all(COLLECTION_ROWS);
        t.add_all(KEYRING_LOCK_AND_TOKEN_FORM);
        t.add_all(MUSICAL_KEYS);
        t.add_all(ANALYZER_KEY);
        t.add_all(KEY_DISPLAY);
        t.add_all(LIBRARY_KEY_COLUMN);
        t.add_all(MIX_FINDER);
        t.add_all(CRATES);
        t.add_all(RECORD_LOCATION);
        t.add_all(LIBRARY_LOCATION);
        t.add_all(CRATE_PAGE);
        t.add_all(RECORD_WEIGHT);
        t.add_all(PRINT_OUTPUT);
        t.add_all(PRINT_LISTS);
        t.add_all(STICKERS);
        t.add_all(CRATE_NAMES_SHOWN);
        t.add_all(SPREADSHEET);
        t.add_all(START_READING);
        t.add_all(PRINT_PROGRESS);
        t.add_all(SPREADSHEET_JOBS);
        return t;
    }();
    return table;
}

// The English counterpart of hu(), with the same one-time construction and lifetime. It is a
// separate object, so a key can have an entry in both tables without one affecting the other: "DJ
// MODE  OFF" gives "DJ MODE: OFF" here and "DJ MÓD: Kikapcsolva" there. Building one table does
// not build the other.
const Table& en()
{
    static const Table table = [] {
        Table t;
        // A single source, so the list keeps exactly the order of EN_REVISIONS. A second table
        // added after it would replace texts under the same rule as in hu(): the later text wins,
        // the first position stays.
        t.add_all(EN_REVISIONS);
        return t;
    }();
    return table;
}

}  // namespace

namespace i18n {

// All Hungarian pairs for callers that need to walk through them, each key once and with its final
// text. The order is that of first appearance, beginning with the entries of BASE. The reference
// points to the shared table, so nothing is copied unless the caller does so, and the first call
// may have to build the table.
const std::vector<std::pair<QString, QString>>& hu_entries()
{
    return hu().ordered;
}

// Finds the Hungarian text of one key, or gives null if there is no entry. Null and a text equal
// to its key mean different things: "Album" is translated as "Album" and yields a pointer, while
// an unlisted sentence yields null. The pointer belongs to the table; the caller must check it
// before use and must not delete it.
const QString* hu_lookup(const QString& key)
{
    // Bound by reference so that the address returned below lies in the lasting table. With a copy
    // in a local variable, the pointer could outlive the hash it points into.
    const auto& map = hu().map;
    auto it = map.constFind(key);
    // Gives the address of the string inside the hash. It stays valid because the hash gets no
    // further inserts or removals after construction; any code that changed the table later would
    // break pointers already given out.
    return it == map.constEnd() ? nullptr : &*it;
}

// Finds the revised English wording of a key, or gives null if EN_REVISIONS has none, which is the
// case for nearly every key. Null says only that no revision is stored, not that the key itself is
// fit to be shown: BPM_DEMO_WARNING is a symbolic name and yields null here as well. Ownership and
// lifetime of the pointer are as for hu_lookup.
const QString* en_revision(const QString& key)
{
    // Takes en() and not hu(): the two lookups are otherwise alike, and mixing up the tables would
    // still compile while returning text in the wrong language.
    const auto& map = en().map;
    auto it = map.constFind(key);
    return it == map.constEnd() ? nullptr : &*it;
}

// All English revisions in the order of EN_REVISIONS, as the key followed by the revised wording.
// It lists only keys whose English text was changed, so it is no list of all keys; hu_entries
// covers far more of them.
const std::vector<std::pair<QString, QString>>& en_revisions()
{
    return en().ordered;
}

}  // namespace i18n
