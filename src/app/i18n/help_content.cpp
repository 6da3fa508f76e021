// The help texts. The Hungarian texts speak to the user as "te", like the rest of
// the Hungarian interface, and name the buttons as the Hungarian interface shows them.

#include "app/i18n/help_content.h"

namespace {

// Path only, with a leading slash and no scheme or host. The two links in vinyl_help() store it as
// it stands, and help_record() puts the scheme and the host in front. The help bodies of that page
// also spell out /settings/developers inside their literals, so a change here has to be repeated
// in the English and the Hungarian text.
const char* const DISCOGS_DEVELOPERS_PATH = "/settings/developers";

std::map<QString, HelpPage> library_help()
{
    HelpPage en{
        "Vinyl Library",
        "Vinyl Library — Help",
        "Browse your saved physical vinyl tracks. Your collection is stored locally on this computer.",
        {
            {"Search and filters",
             "Type in the search field to find tracks by artist, title, album, BPM, record position or genre. "
             "The Remix and 12\" filters narrow the list to remixes or to 12-inch records. "
             "Tracks are sorted by BPM, so tracks of a similar tempo stay close together."},
            {"Key column",
             "Right-click the row of column titles and choose Key to show each track's musical key after its "
             "BPM, in the notation chosen in Settings; a track without a key shows —. Choose Key again to hide "
             "the column. The choice is remembered. Click the KEY title to sort the list by key in key wheel "
             "order (1A, 1B, 2A … 12B), tracks without a key last; the title then reads KEY ▲. Click it again "
             "to return to the BPM order. Search and filters work in either order, and hiding the column "
             "returns to the BPM order."},
            {"Location column and filters",
             "Choose Location in the same menu to show where each record sits (\"Shelf B / 3\", \"Crate 7\") "
             "after its position; a track without a location shows —. Click the LOCATION title to sort the list "
             "along the shelves: numbers inside a location count as numbers (A2 before A10), case and accents "
             "do not count, and tracks without a location come last. Click it again to return to the BPM order. "
             "Only one of the key and location orders holds at a time, and hiding the column returns to the BPM "
             "order. In Filters ▾, type the start of a location to keep the records whose location starts with "
             "it, tick Without a location to keep the records that have none, or tick Out in a bag to keep the "
             "records packed in a gig bag and not yet ticked back on the shelf. These filters work together with "
             "the search and the title filters; Clear removes them all."},
            {"Printing the listing",
             "Print list… beside Filters ▾ prints the list as it is shown now: only the tracks the search and the "
             "filters keep, in the list's order, one line per track with the columns shown (Key and Location "
             "when you show them). Each page has the date, the number of tracks, the search and filters applied "
             "and its page number. In the dialog, choose the paper (A4 or Letter, remembered), then Save as "
             "PDF…, Preview… or Print…. Long texts are shortened with \"…\" to fit their column. "
             "A long list is written in the background: a window shows the page being written, and Cancel "
             "stops it without leaving a file (a file saved earlier under that name stays as it was). The "
             "preview shows lists of up to 300 pages; save a longer one as a PDF file to look through it."},
            {"Spreadsheets (CSV)",
             "CSV ▾ beside Filters ▾ exports the tracks listed now (search and filters applied) as a CSV file, one "
             "row per track, in UTF-8 with a header row: Catalog#, Artist, Title (the album), Label, Format, Released "
             "and release_id (from the linked Discogs release), then Position, Track Title, BPM, Key (classical names "
             "in English, such as \"A minor\" or \"F# major\"), RPM, Location, Genre, Note and Crates (one crate "
             "per line). A cell that a spreadsheet would take for a formula (starting with =, +, -, @) is written "
             "after an apostrophe, so it shows as text. Import CSV… reads such a file back, or a Discogs collection "
             "export, and first shows a preview: every row is new, already in your library (the same track with "
             "the same fields) or refused with its reason. Nothing is stored until you press the button under the "
             "list; the new tracks are then added in one step with their keys and locations, the crates they name "
             "are made where missing, and their records are put in them. A file in another encoding than UTF-8, "
             "or one that is not text, is refused whole with the line where the problem is. A large file is read "
             "while you keep working: the preview window shows how far the reading is, and Cancel (or closing the "
             "window) stops it with nothing stored; a file that is changed while it is read is refused. The export "
             "shows its progress too, and a cancelled export writes no file and leaves an earlier one as it was."},
            {"Song information and album covers",
             "Click a track to open its details. When the track is linked to a Discogs release, the details "
             "also show the album cover, the release information and the full tracklist. The main table never "
             "shows covers. The details show the track's musical key too, in the notation chosen in Settings "
             "(\"—\" when it has none)."},
            {"Where a record sits",
             "A track's details show its Location after the key: where its record is kept, such as Shelf B / 3 "
             "or Crate 7 (\"—\" when none is given). Set it in the track form or, for a whole album, on the Add "
             "Vinyl page."},
            {"Discogs and editing",
             "From a track's details you can link it to the exact Discogs release you own. Refreshing the "
             "release data later never overwrites your own track data. To change or delete a track, use Edit "
             "Track in its details or right-click it in the list."},
            {"Mix finder",
             "The mix finder lists the records that mix with the current one. For each it shows the pitch to set "
             "on its deck to match the current record's tempo as heard; a record at half or double the tempo "
             "counts too. On vinyl the pitch also moves the key, so the list shows the key each record will sound "
             "in and how it sits on the key wheel next to the current record. Strict counts the same key, one "
             "step either way and the relative major or minor. Wide also counts one step from the relative and "
             "two steps (an energy boost). When the pitch leaves a record about half a semitone off, it is marked "
             "\"between keys\" and never counts as a match. Records the deck's range cannot reach come after the "
             "others, dimmed. Records without a key are listed last, by tempo only; records without a tempo are "
             "left out."},
            {"Finding mixes",
             "Open the mix finder with Find mixes… in a track's right-click menu or in its details, or with Find "
             "mixes for this record after an analysis (then the current record is the one just measured, at the "
             "pitch set on the analyzer). Set the current deck's pitch, the deck's range (±8 %, ±16 % or a number "
             "you type) and the rule on top: the list follows at once, and the range and the rule are remembered. "
             "The search field and the genre narrow the list; double-click a record or press Return to open its "
             "details."},
            {"Sleeve stickers",
             "Right-click a track and choose Print stickers… to print a sticker for its record: artist and album, "
             "location, a small table of its tracks by position (A1, A2, B1 …) with BPM, key and speed, and a QR "
             "code that opens the Discogs release (a record without a release has none). Choose the label sheet: "
             "A4 with 3 × 8 labels of 70 × 37 mm, Letter with 3 × 10 labels of 2⅝ × 1 in, or a custom grid "
             "(columns, rows, label size, margins and gaps in mm). To use a partly used sheet, set the first free "
             "label by row and column, by its number, or by clicking it in the picture. Long texts end in \"…\"; "
             "a record with more tracks than fit shows the first ones and \"+N\" for the rest. Save as PDF…, "
             "Preview… and Print… send the sheet on; the sheet and the start label are remembered."},
            {"Opening a large collection",
             "The library keeps its list for the next start when you close the app, so that even a very large "
             "collection is listed at once. When the collection file was changed by another program since then "
             "(or the kept list is missing or damaged), the app reads every track again: the window opens at "
             "once, the line under the table shows how far the reading has come (\"Reading the collection… "
             "40 %\"), and the tracks appear when it is done."},
            {"DJ Mode",
             "DJ Mode is available only on the library page. It hides the navigation until you leave it with "
             "EXIT DJ MODE."},
            {"Keep your collection safe",
             "Your data is stored only on this computer. Use Settings → Copy database to make a backup. "
             "Deleting a track or resetting the database cannot be undone without one."},
        },
        {},
    };
    HelpPage hu{
        "Vinyl Library",
        "Vinyl Library — Súgó",
        "Böngészd a mentett bakelitszámaidat. A gyűjteményedet helyben, ezen a számítógépen tároljuk.",
        {
            {"Keresés és szűrők",
             "A keresőmezőben előadóra, címre, albumra, BPM-re, lemezpozícióra vagy műfajra kereshetsz. "
             "A Remix és a 12\" szűrő a remixekre vagy a 12 colos lemezekre szűkíti a listát. "
             "A számok BPM szerint rendezve jelennek meg, így a hasonló tempójúak egymás mellé kerülnek."},
            {"Hangnem oszlop",
             "Kattints jobb gombbal az oszlopcímek sorára, és válaszd a Hangnem pontot: a BPM után megjelenik "
             "minden szám hangneme, a Beállításokban választott jelölésben; hangnem nélküli számnál — áll. Ha "
             "újra a Hangnem pontot választod, az oszlop eltűnik. A választásodat megjegyezzük. A HANGNEM címre "
             "kattintva a lista hangnem szerint, a hangnemkör sorrendjében (1A, 1B, 2A … 12B) rendeződik, a "
             "hangnem nélküli számok a végére kerülnek; a cím ilyenkor HANGNEM ▲. Újabb kattintással visszaáll "
             "a BPM szerinti sorrend. A keresés és a szűrők mindkét sorrendben működnek, az oszlop elrejtése "
             "pedig visszaállítja a BPM szerinti sorrendet."},
            {"Hely oszlop és szűrők",
             "Ugyanebben a menüben a Hely pontot választva a pozíció után megjelenik, hol áll az egyes lemezek "
             "helye („B polc / 3”, „7. láda”); hely nélküli számnál — áll. A HELY címre kattintva a lista a "
             "polcok mentén rendeződik: a helyben álló számok számként számítanak (A2 az A10 előtt), a kis- és "
             "nagybetű meg az ékezet nem számít, a hely nélküli számok a végére kerülnek. Újabb kattintással "
             "visszaáll a BPM szerinti sorrend. Egyszerre csak a hangnem vagy a hely szerinti sorrend érvényes, "
             "az oszlop elrejtése pedig visszaállítja a BPM szerinti sorrendet. A Szűrők ▾ alatt egy hely "
             "elejét beírva azok a lemezek maradnak, amelyek helye így kezdődik; a Hely nélkül bejelölésével a "
             "hely nélküliek; a Táskában van bejelölésével pedig azok, amelyek egy fellépés táskájába be vannak "
             "csomagolva, és még nincsenek visszapipálva a polcra. Ezek a szűrők a kereséssel és a címszűrőkkel "
             "együtt működnek; a Szűrők törlése mindet megszünteti."},
            {"A lista nyomtatása",
             "A Szűrők ▾ melletti Lista nyomtatása… a listát úgy nyomtatja, ahogy most látszik: csak a keresés és a "
             "szűrők után megmaradó számokat, a lista sorrendjében, számonként egy sorban, a látható oszlopokkal "
             "(a Hangnem és a Hely oszloppal, ha megjelenítetted őket). Minden oldalon ott a dátum, a számok "
             "száma, az alkalmazott keresés és szűrők, valamint az oldalszám. A párbeszédablakban válaszd ki a "
             "papírt (A4 vagy Letter, az alkalmazás megjegyzi), aztán a Mentés PDF-ként…, az Előnézet… vagy a "
             "Nyomtatás… gombot. A hosszú szövegek \"…\" jellel rövidülnek, hogy elférjenek az oszlopukban. "
             "A hosszú lista a háttérben készül: egy ablak mutatja, hányadik oldal íródik, a Mégse pedig fájl "
             "nélkül leállítja (az ugyanilyen néven korábban mentett fájl érintetlen marad). Az előnézet "
             "legfeljebb 300 oldalas listát mutat; a hosszabbat mentsd PDF-fájlként, és abban lapozd végig."},
            {"Táblázatok (CSV)",
             "A Szűrők ▾ melletti CSV ▾ a most listázott számokat (a kereséssel és a szűrőkkel együtt) CSV-fájlba "
             "exportálja, számonként egy sorba, UTF-8 kódolással, fejléccel. Az oszlopok angol nevűek, ahogy a "
             "Discogs is írja őket: Catalog#, Artist, Title, Label, Format, Released, release_id, Position, Track "
             "Title, BPM, Key, RPM, Location, Genre, Note, Crates. A harmadik oszlop az album címe, az első hét a "
             "kapcsolt Discogs-kiadásból jön, a hangnem klasszikus angol névvel áll (például A minor vagy F# major), "
             "a ládák oszlopában pedig soronként egy láda. Az a cella, amelyet egy táblázatkezelő képletnek venne (=, +, -, @ az "
             "elején), egy aposztróf után kerül a fájlba, így szövegként látszik. A CSV importálása… egy ilyen "
             "fájlt vagy egy Discogs-gyűjteményexportot olvas be, és előbb előnézetet mutat: minden sor új, már a "
             "gyűjteményedben van (ugyanaz a szám ugyanazokkal az adatokkal), vagy elutasított az okával. Semmi "
             "sem tárolódik, amíg meg nem nyomod a lista alatti gombot; ekkor az új számok egy lépésben kerülnek "
             "be a hangnemükkel és a helyükkel, a bennük megnevezett hiányzó ládák elkészülnek, és a lemezeik "
             "bekerülnek ezekbe. A nem UTF-8 kódolású vagy nem szöveges fájlt az alkalmazás egészében "
             "elutasítja, és megmondja, melyik sorban van a hiba. Egy nagy fájl beolvasása közben tovább "
             "dolgozhatsz: az előnézet ablaka mutatja, hol tart, a Mégse (vagy az ablak bezárása) pedig leállítja, "
             "és semmi sem tárolódik; a beolvasás közben megváltozott fájlt az alkalmazás elutasítja. Az exportálás is "
             "mutatja, hol tart, és a megszakított exportálás nem ír fájlt, a korábbit pedig érintetlenül hagyja."},
            {"Számadatok és albumborítók",
             "Kattints egy számra, és megnyílnak az adatai. Ha a számhoz Discogs-kiadás tartozik, ott a "
             "borítót, a kiadás adatait és a teljes számlistát is látod. A fő táblázat soha nem mutat borítót. "
             "Az adatai között a szám hangneme is ott van, a Beállításokban választott jelöléssel (ha nincs "
             "hangneme: „—”)."},
            {"Hol van a lemez",
             "Egy szám adatai között a hangnem után a Hely is látszik: hol tartod a lemezét, például B polc / 3 "
             "vagy 7. láda (ha nincs megadva: „—”). A szám űrlapján, egy egész albumnál pedig a Lemez "
             "hozzáadása oldalon adhatod meg."},
            {"Discogs és szerkesztés",
             "A szám adatainál hozzárendelheted a számot ahhoz a Discogs-kiadáshoz, amely a polcodon van. "
             "A kiadás adatainak későbbi frissítése soha nem írja felül a saját adataidat. Egy számot a "
             "Szám adat szerkesztése gombbal az adatainál, vagy jobb kattintással a listában módosíthatsz "
             "és törölhetsz."},
            {"Keverés-kereső",
             "A keverés-kereső azokat a lemezeket mutatja, amelyek az éppen szólóhoz keverhetők. Mindegyiknél "
             "látszik, milyen pitch-re kell állítani a lejátszóját, hogy tempója az éppen szóló lemez hallott "
             "tempójához illeszkedjen; a fele vagy kétszerese is számít. Bakeliten a pitch a hangnemet is "
             "elviszi, ezért a lista megmutatja, milyen hangnemben szól majd a lemez, és az hol áll a "
             "hangnemkörön a mostanihoz képest. A Szigorú szabály az azonos hangnemet, az egy lépéssel odébb "
             "állót és a párhuzamos dúrt vagy mollt fogadja el. A Tág ezen felül a párhuzamostól egy lépésre "
             "lévőt és a két lépést (energiaemelés) is. Ha a pitch miatt egy lemez nagyjából fél hangnyira "
             "elhangolva szólna, a „két hangnem között” jelölést kapja, és sosem számít illőnek. A lejátszó "
             "tartományán kívül eső lemezek halványan, a többi után következnek. A hangnem nélküli lemezek a "
             "lista végére kerülnek, csak tempó szerint; a tempó nélküliek kimaradnak."},
            {"Keverések keresése",
             "A keverés-keresőt egy szám jobb gombos menüjének vagy adatainak Keverések keresése… pontjával "
             "nyithatod meg, elemzés után pedig a Keverések ehhez a lemezhez gombbal (ilyenkor a mostani lemez "
             "az imént mért, az elemzőn beállított pitch-csel). Fent állítsd be a mostani lejátszó pitch-ét, a "
             "lejátszó tartományát (±8 %, ±16 % vagy egy beírt szám) és a szabályt: a lista azonnal követi, a "
             "tartományt és a szabályt pedig megjegyezzük. A keresőmező és a műfaj szűkíti a listát; dupla "
             "kattintással vagy Enterrel megnyílnak a lemez adatai."},
            {"Matricák a borítóra",
             "Kattints a jobb gombbal egy számra, és válaszd a Matricák nyomtatása… pontot: a lemezéhez matrica "
             "készül az előadóval és az albummal, a hellyel, a számok kis táblázatával pozíció szerint (A1, A2, "
             "B1 …) BPM-mel, hangnemmel és sebességgel, valamint egy QR-kóddal, amely a Discogs-kiadást nyitja meg "
             "(kiadás nélküli lemeznél nincs kód). Válaszd ki a címkeívet: A4 3 × 8 darab 70 × 37 mm-es címkével, "
             "Letter 3 × 10 darab 2⅝ × 1 hüvelykes címkével, vagy egyéni rácsot (oszlopok, sorok, címkeméret, "
             "margók és közök mm-ben). Megkezdett ívnél add meg az első szabad címkét sorral és oszloppal, "
             "sorszámmal, vagy kattints rá a képen. A hosszú szövegek \"…\"-tel végződnek; ha egy lemeznek több "
             "száma van, mint amennyi elfér, az elsők után \"+N\" jelzi a többit. A Mentés PDF-ként…, az "
             "Előnézet… és a Nyomtatás… küldi tovább az ívet; az ívet és a kezdő címkét megjegyezzük."},
            {"Nagy gyűjtemény megnyitása",
             "A gyűjtemény az alkalmazás bezárásakor megőrzi a listáját a következő indításra, így a nagyon nagy "
             "gyűjtemény is azonnal megjelenik. Ha azóta egy másik alkalmazás módosította a gyűjtemény fájlját (vagy "
             "a megőrzött lista hiányzik vagy sérült), az alkalmazás újra beolvassa az összes számot: az ablak "
             "azonnal megnyílik, a táblázat alatti sor mutatja, hol tart a beolvasás („A gyűjtemény "
             "beolvasása… 40 %”), a számok pedig a végén jelennek meg."},
            {"DJ mód",
             "A DJ mód csak a gyűjtemény oldalán érhető el. Elrejti a navigációt, amíg a KILÉPÉS A DJ MÓDBÓL "
             "gombbal ki nem lépsz belőle."},
            {"Vigyázz a gyűjteményedre",
             "Az adataid csak ezen a számítógépen vannak. Biztonsági mentést a Beállítások → Adatbázis másolása "
             "gombbal készíthetsz. Egy szám törlése vagy az adatbázis alaphelyzetbe állítása mentés nélkül nem "
             "vonható vissza."},
        },
        {},
    };
    return {{"en", en}, {"hu", hu}};
}

std::map<QString, HelpPage> add_help()
{
    HelpPage en{
        "Add Track",
        "Add Track — Help",
        "Add one song from a vinyl record to your local collection. This form does not need an API key.",
        {
            {"Step 1 — Enter track details",
             "Artist and title are required. Album, genre, record position (for example A1 or B2) and speed "
             "(33⅓ or 45 RPM) are optional."},
            {"Step 2 — BPM is optional",
             "Enter a BPM you have verified, or leave the field blank. Automatic results are estimates."},
            {"Tap the tempo",
             "Instead of typing the BPM you can tap it: with the record playing, press Tap inside the BPM field "
             "on every beat, by clicking it or with Space or Return while it is selected (Tab from the BPM field "
             "takes you there). From the fourth tap on the field shows the tempo with one decimal, taken from "
             "your last taps (up to eight beats), so a single uneven tap does not move it. A pause of more than "
             "2 seconds starts over, and taps closer together than 300 BPM are ignored. Check the value, then "
             "save as usual: a tapped BPM is checked like a typed one."},
            {"Optional personal note",
             "Add a free note, such as the shelf or crate the record is in. It is shown in the track's details "
             "and you can edit it later."},
            {"Musical key",
             "The Key field beside the speed is optional. Type the key in any of the usual notations: the key "
             "wheel (8A, 8B), Open Key (1m, 1d), or its name (Am, A minor, Bbm, A#m, F# major; the Hungarian names "
             "are read too). A stored key is shown in the notation chosen in Settings. A text that names no key "
             "is refused when you save, and what you typed stays in the form; empty the field to remove a key. "
             "The BPM Analyzer can fill the key in for you through Use for a track…."},
            {"Location",
             "The Location field below the speed says where the record sits, in your own words: Shelf B / 3, "
             "Crate 7. It is optional and kept as you type it. A record is the tracks of one Discogs release or, "
             "without a release, the tracks with the same artist and album. When you change the location of a "
             "track whose record has other tracks, saving asks whether they should get the same location: Yes "
             "sets it for every track of the record, No only for this one. A new track is saved with the "
             "location you typed."},
            {"Step 3 — Save and edit",
             "Save Track shows a short confirmation. The track is then listed in the library, and you can edit "
             "it from its details at any time."},
            {"Adding an entire release",
             "To register several tracks of one record at once, use Add Vinyl: import the release from Discogs "
             "or enter the tracks by hand."},
            {"Link to Discogs later",
             "Open the track's details in the library and use Link Discogs Release. The artist, title and BPM "
             "you entered are not replaced."},
        },
        {},
    };
    HelpPage hu{
        "Add Track",
        "Zeneszám hozzáadása — Súgó",
        "Vegyél fel egy számot egy bakelitlemezről a helyi gyűjteményedbe. Ehhez az űrlaphoz nem kell "
        "API-kulcs.",
        {
            {"1. lépés — Add meg a szám adatait",
             "Az előadó és a cím kötelező. Az album, a műfaj, a pozíció a lemezen (például A1 vagy B2) és a "
             "fordulatszám (33⅓ vagy 45 RPM) nem kötelező."},
            {"2. lépés — A BPM nem kötelező",
             "Beírhatsz egy ellenőrzött BPM-értéket, vagy üresen hagyhatod a mezőt. Az automatikus eredmények "
             "csak becslések."},
            {"A tempó lekoppintása",
             "A BPM-et be is koppinthatod: miközben szól a lemez, minden ütemre nyomd meg a BPM mezőben lévő "
             "Ütem gombot, kattintással vagy a Szóközzel, illetve az Enterrel, amíg ki van jelölve (a BPM "
             "mezőből a Tab billentyűvel jutsz rá). A negyedik koppintástól a mező egy tizedesjegyre mutatja a "
             "tempót az utolsó koppintásaid alapján (legfeljebb nyolc ütem), így egy-egy pontatlan koppintás nem "
             "mozdítja el. 2 másodpercnél hosszabb szünet után elölről kezdődik, a 300 BPM-nél sűrűbb "
             "koppintásokat pedig nem veszi figyelembe. Ellenőrizd az értéket, és ments a szokásos módon: a "
             "lekoppintott BPM-et ugyanúgy ellenőrizzük, mint a beírtat."},
            {"Személyes megjegyzés (nem kötelező)",
             "Írhatsz egy szabad megjegyzést, például hogy melyik polcon vagy ládában van a lemez. A szám "
             "adatainál látod, és később is szerkesztheted."},
            {"Hangnem",
             "A fordulatszám melletti Hangnem mező nem kötelező. A hangnemet bármelyik szokásos jelöléssel "
             "beírhatod: a hangnemkerék jelével (8A, 8B), a kerék 1-től 12-ig számozott, m és d betűs jelével "
             "(1m, 1d) vagy a nevével (a-moll, C-dúr, fisz-moll; az angol neveket is elfogadja). A tárolt hangnemet a Beállításokban "
             "választott jelöléssel mutatjuk. Ha a beírt szöveg nem hangnem, a mentés nem történik meg, és a "
             "beírtak az űrlapon maradnak; a hangnemet a mező kiürítésével törölheted. A BPM-elemző a Használd "
             "egy számhoz… gombbal ki is töltheti helyetted."},
            {"Hely",
             "A fordulatszám alatti Hely mezőbe a saját szavaiddal írhatod be, hol van a lemez: B polc / 3, "
             "7. láda. Nem kötelező, és úgy tároljuk, ahogy beírtad. Egy lemez egy Discogs-kiadás számai, "
             "kiadás nélkül pedig az azonos előadójú és albumú számok. Ha olyan szám helyét változtatod meg, "
             "amelynek a lemezén más számok is vannak, mentéskor megkérdezzük, hogy azok is ezt a helyet "
             "kapják-e: az Igen a lemez minden számánál beállítja, a Nem csak ennél az egynél. Egy új szám a "
             "beírt hellyel kerül be."},
            {"3. lépés — Mentés és szerkesztés",
             "A Szám mentése gomb után rövid visszajelzést kapsz. A szám ezután megjelenik a gyűjteményben, és "
             "az adatainál bármikor szerkesztheted."},
            {"Teljes kiadás hozzáadása",
             "Ha egy lemez több számát vennéd fel egyszerre, használd a Lemez hozzáadása oldalt: importáld a "
             "kiadást a Discogsról, vagy add meg kézzel a számokat."},
            {"Discogs-kiadás hozzárendelése később",
             "Nyisd meg a szám adatait a gyűjteményben, és kattints a Discogs-kiadás hozzárendelése gombra. "
             "Az általad megadott előadó, cím és BPM nem változik."},
        },
        {},
    };
    return {{"en", en}, {"hu", hu}};
}

std::map<QString, HelpPage> vinyl_help()
{
    HelpPage en{
        "Add Vinyl",
        "Add Vinyl — Help",
        "Add a complete vinyl album by importing its Discogs release or entering tracks manually. Barcode "
        "Lookup accepts typed barcodes only.",
        {
            {"Discogs token — one-time setup",
             "1. Sign in on the Discogs web site.\n"
             "2. Open its developer settings page (/settings/developers), or press Open Discogs Developers "
             "below.\n"
             "3. Accept the terms and generate a personal access token.\n"
             "4. Back on Add Vinyl, press API Token and paste the token.\n"
             "On a Mac the token is stored in the Keychain. Never share it: every user needs their own token. "
             "Token Help shows the same steps."},
            {"Find the correct vinyl pressing",
             "Search Discogs takes a release ID, a release URL or a catalog number. For Barcode Lookup, type "
             "the EAN/UPC number from the sleeve and press Find Barcode. There is no camera scanner."},
            {"Select and verify the result",
             "A search may return several editions. Compare the catalog number, label, country, year and "
             "format with your record. The release details appear only after a successful import."},
            {"Review and save tracks",
             "Review the album fields and every track row, and add or remove rows as needed. BPM is optional. "
             "Save Vinyl stores the tracks together with the linked release data."},
            {"Tap the tempo",
             "Every track row has a Tap control inside its BPM field. With the record playing, tap it on every "
             "beat, by clicking it or with Space or Return while it is selected; from the fourth tap on the "
             "row's BPM shows the tempo with one decimal. A pause of more than 2 seconds starts over. Save Vinyl "
             "checks a tapped BPM like a typed one."},
            {"Musical key",
             "Every track row has a Key field after the record position; it may stay empty. Type the key in any "
             "notation, in upper or lower case: the key wheel (8A, 8B), Open Key (1m, 1d), or its name in English "
             "or Hungarian (A minor, Am, Bbm, A#m, F# major, a-moll, c-moll). Save Vinyl refuses a text that names "
             "no key and says which row it is in; nothing is saved and nothing you typed is lost. A Discogs import "
             "leaves the Key fields empty, as Discogs knows no keys. The app shows every key in the notation "
             "chosen in Settings."},
            {"Location",
             "The Location field below the genre says where the record sits (Shelf B / 3, Crate 7). Type it "
             "once: Save Vinyl stores it with every track of the album. It is optional; a Discogs import leaves "
             "it as you typed it, and an imported Discogs collection leaves it empty. You can change it later "
             "from any track's form, for that track or its whole record."},
            {"Optional album note",
             "The note is saved with every track of the album. Later you can edit it for each track "
             "separately."},
            {"Manual entry and image display",
             "You can add an album without a token by entering its tracks by hand. Covers appear only in the "
             "details window of a track in the library, never in the main list."},
            {"Import your whole Discogs collection",
             "Import Collection… under the release lookup opens a window that lists every release of your "
             "Discogs collection (choose a folder when you keep folders) with a status: new, or already in your "
             "library. Import N new releases stores each new release as Save Vinyl would, with BPM left empty; "
             "the progress bar shows how far it is and how long the rest takes. Discogs allows 60 requests a "
             "minute, so a large collection takes a while: you can close the window, switch pages or change the "
             "language meanwhile, and reopening it shows the import running. Pause and Resume hold and continue "
             "it; a network problem pauses it until you press Resume. Stop ends it, and so does quitting the app: "
             "the next import takes only what is still new, so nothing is stored twice. A release that fails is "
             "listed with its reason and the others go on. At the end a summary shows what was imported, skipped "
             "and failed, and the library lists the new tracks. Skipped are the releases already in your library, "
             "those without usable tracks and a release listed a second time; every row marked failed "
             "counts as failed."},
            {"From a Discogs CSV export",
             "A collection exported from the Discogs website as CSV comes in without reading the listing through "
             "the API: choose Import CSV… in the library's CSV ▾ menu, check the preview (new, already in your "
             "library, or refused with the reason) and press Queue N new releases. The releases then wait in this "
             "window as if it had listed them, and Import N new releases fetches them at Discogs' pace, "
             "resumable as above."},
            {"Privacy",
             "Your Discogs token is not part of an exported database. Discogs requests need the internet; "
             "manual entry and your local data work offline."},
        },
        {{"Open Discogs Developers", DISCOGS_DEVELOPERS_PATH}},
    };
    HelpPage hu{
        "Add Vinyl",
        "Album hozzáadása — Súgó",
        "Vegyél fel egy teljes bakelitalbumot: importáld a Discogs-kiadását, vagy add meg kézzel a számokat. "
        "A vonalkód-keresés csak begépelt vonalkódot fogad el.",
        {
            {"Discogs-token — egyszeri beállítás",
             "1. Jelentkezz be a Discogs weboldalán.\n"
             "2. Nyisd meg a fejlesztői beállítások oldalát (/settings/developers), vagy kattints lent a "
             "Discogs fejlesztői beállítások gombra.\n"
             "3. Fogadd el a feltételeket, és hozz létre egy személyes tokent.\n"
             "4. Itt, a Lemez hozzáadása oldalon kattints az API-token gombra, és illeszd be a tokent.\n"
             "Macen a tokent a Kulcskarikában tároljuk. Ne oszd meg senkivel: mindenkinek saját token kell. "
             "A Token súgó gomb ugyanezeket a lépéseket mutatja."},
            {"A megfelelő préselés megkeresése",
             "A Keresés a Discogson kiadásazonosítót, kiadás-URL-t vagy katalógusszámot fogad el. "
             "Vonalkód-kereséshez írd be a borítón lévő EAN/UPC számot, és kattints a Vonalkód keresése "
             "gombra. Kamerás beolvasás nincs."},
            {"Az eredmény kiválasztása és ellenőrzése",
             "Egy keresés több kiadást is hozhat. Vesd össze a katalógusszámot, a kiadót, az országot, az évet "
             "és a formátumot a lemezeddel. A kiadás adatai csak sikeres importálás után jelennek meg."},
            {"A számok ellenőrzése és mentése",
             "Nézd át az album mezőit és minden szám sorát; szükség szerint vegyél fel vagy törölj sorokat. "
             "A BPM nem kötelező. A Lemez mentése gomb a számokat a hozzárendelt kiadás adataival együtt "
             "menti."},
            {"A tempó lekoppintása",
             "Minden szám sorában, a BPM mezőben van egy Ütem gomb. Miközben szól a lemez, minden ütemre "
             "nyomd meg, kattintással vagy a Szóközzel, illetve az Enterrel, amíg ki van jelölve; a negyedik "
             "koppintástól a sor BPM mezője egy tizedesjegyre mutatja a tempót. 2 másodpercnél hosszabb szünet "
             "után elölről kezdődik. A Lemez mentése a lekoppintott BPM-et ugyanúgy ellenőrzi, mint a beírtat."},
            {"Hangnem",
             "Minden szám sorában, a lemezpozíció után van egy Hangnem mező; üresen is hagyhatod. A hangnemet "
             "bármelyik jelöléssel beírhatod, kis- vagy nagybetűvel: a hangnemkerék számával (8A, 8B), Open Key "
             "jelöléssel (1m, 1d), vagy a nevével magyarul vagy angolul (a-moll, C-dúr, A minor, Am, "
             "Bbm, A#m). Ha a beírt szöveg nem hangnem, a Lemez mentése megmondja, melyik sorban van, és semmit "
             "sem ment; amit beírtál, megmarad. A Discogs-importálás üresen hagyja a Hangnem mezőket, mert a "
             "Discogs nem tárol hangnemet. Az alkalmazás minden hangnemet a Beállításokban választott jelöléssel "
             "mutat."},
            {"Hely",
             "A műfaj alatti Hely mezőbe írd be, hol van a lemez (B polc / 3, 7. láda). Elég egyszer: a Lemez "
             "mentése az album minden számához elmenti. Nem kötelező; a Discogs-importálás meghagyja, amit "
             "beírtál, egy importált Discogs-gyűjteménynél pedig üres marad. Később bármelyik szám űrlapján "
             "módosíthatod, csak annál a számnál vagy az egész lemeznél."},
            {"Albummegjegyzés (nem kötelező)",
             "A megjegyzést az album minden számához elmentjük. Később számonként külön is szerkesztheted."},
            {"Kézi bevitel és képek",
             "Token nélkül is felvehetsz albumot, ha kézzel adod meg a számait. A borítók csak a gyűjteményben "
             "egy szám adatainak ablakában jelennek meg, a fő listában soha."},
            {"A teljes Discogs-gyűjtemény importálása",
             "A kiadáskeresés alatti Gyűjtemény importálása… gomb egy ablakot nyit, amely a Discogs-gyűjteményed "
             "minden kiadását listázza (ha mappákat használsz, választhatsz közülük) egy állapottal: új, vagy már a "
             "gyűjteményedben van. Az „N új kiadás importálása” gomb minden új kiadást úgy ment el, ahogy a Lemez "
             "mentése tenné, üres BPM-mel; a folyamatjelző mutatja, hol tart, és mennyi idő van még hátra. A "
             "Discogs percenként 60 kérést enged, ezért egy nagy gyűjtemény eltart egy ideig: közben bezárhatod az "
             "ablakot, oldalt válthatsz vagy nyelvet állíthatsz, és újra megnyitva látod, hogy az importálás fut. "
             "A Szünet és a Folytatás megállítja és továbbviszi; hálózati hibánál magától szünetel, amíg a "
             "Folytatás gombra nem kattintasz. A Leállítás befejezi, ahogy az alkalmazásból való kilépés is: a "
             "következő importálás csak azt hozza, ami még új, így semmi sem kerül be kétszer. Egy sikertelen "
             "kiadás az okával együtt látszik a listában, a többi importálása folytatódik. A végén összesítés "
             "mutatja, mi került be, mit hagytunk ki és mi nem sikerült, a gyűjteményben pedig megjelennek az új "
             "számok. Kihagyjuk a már a gyűjteményedben lévő kiadásokat, a használható szám nélkülieket és a "
             "listában másodszor szereplő kiadást; minden sikertelenként jelölt sor sikertelennek számít."},
            {"Discogs CSV-exportból",
             "A Discogs weboldaláról CSV-be exportált gyűjtemény a lista API-n át való beolvasása nélkül is bejöhet: "
             "a gyűjtemény CSV ▾ menüjében válaszd a CSV importálása… pontot, nézd át az előnézetet (új, már a "
             "gyűjteményedben van, vagy elutasított az okával), és nyomd meg az „N új kiadás sorba állítása” "
             "gombot. A kiadások ekkor ebben az ablakban várnak, mintha ő listázta volna őket, és az „N új kiadás "
             "importálása” a Discogs ütemében hozza le őket, a fentiek szerint folytathatóan."},
            {"Adatvédelem",
             "A Discogs-token nem kerül bele az exportált adatbázisba. A Discogs-kérésekhez internet kell; a "
             "kézi bevitel és a helyi adataid internet nélkül is működnek."},
        },
        {{"Discogs fejlesztői beállítások", DISCOGS_DEVELOPERS_PATH}},
    };
    return {{"en", en}, {"hu", hu}};
}

std::map<QString, HelpPage> analyzer_help()
{
    HelpPage en{
        "BPM Analyzer",
        "BPM Analyzer — Help",
        "Estimate BPM from a connected mixer or compatible audio interface. Audio analysis is a demo and does "
        "not alter stored track BPM.",
        {
            {"⚠ DEMO — BPM results are not guaranteed",
             "The analyzer is still under development. A result may be wrong, or half or double the true "
             "tempo. Always check it by hand before you enter it for a track."},
            {"Connect your mixer or audio interface",
             "Any compatible audio input works, not only a Traktor Z2. Choose the device with Next Input or "
             "Refresh, then play a record and watch the meter respond."},
            {"Choose channels and duration",
             "Choose Auto or a stereo pair, then one of the offered durations. A longer recording does not "
             "guarantee a more accurate result."},
            {"Original or Essentia",
             "Original is the built-in estimator. Essentia can be chosen only when it is installed. Both work "
             "offline, and both can be wrong."},
            {"Genre categories and review",
             "Choose a main category, such as Hip-Hop & R&B, then a subgenre to see its typical and extended "
             "BPM ranges. The ranges are guidance only."},
            {"Use the result for a track",
             "After a successful analysis, press Use for a track… beside the analyzed BPM. Search your library "
             "as on the library page; tracks without a tempo are listed first. Pick the tempo: the measured "
             "value, its half or its double. The one suggested first is the measured value, unless the chosen "
             "genre's typical range holds exactly one of the three. When the analysis found the other octave "
             "also likely, the line under the tempos says so: pick it if the record calls for it. Starting a "
             "new analysis closes the chooser. Open in track form (or a double-click, or Return) opens the track with that tempo "
             "in its BPM field. Nothing is stored until you press Save Track; Back to Library leaves the track "
             "as it was."},
            {"Key, confidence and runner-up",
             "The same recording also gives the record's musical key, shown beside the BPM in the notation "
             "chosen in Settings. The word and the bar under it tell how sure the analysis is: Certain, Likely "
             "or Uncertain. The runner-up is the key that came closest; when the key is uncertain, try it by "
             "ear. Music with no clear key, such as noise or drums alone, gives a line saying why there is no "
             "key, never a guess. The tempo is shown either way."},
            {"Pitch",
             "Set Pitch to where the turntable's pitch fader stands while the record plays, before you press "
             "Start Analysis: at +6 % a record plays 6 % faster and sounds about a semitone higher. The "
             "analyzer gives the tempo and the key at 0 %, the record's own, because that is what a track "
             "keeps whatever the fader says next time; beside them it shows the values as heard. When the "
             "correction lands near half a semitone, the result says the key at 0 % may be either of the two "
             "nearest keys. The setting is kept until you change it. In Use for a track… the key at 0 % is "
             "offered beside the tempo, checked, and goes into the track form's Key field; uncheck it to keep "
             "the track's own key."},
            {"No online BPM search",
             "Online BPM services such as GetSongBPM are not part of this version. The analyzer never changes "
             "your saved tracks."},
        },
        {},
    };
    HelpPage hu{
        "BPM Analyzer",
        "BPM-elemző — Súgó",
        "Becsüld meg a BPM-et egy csatlakoztatott keverőről vagy kompatibilis hangkártyáról. A hangelemzés "
        "demó, és nem módosítja a tárolt számok BPM-jét.",
        {
            {"⚠ DEMÓ — A BPM-eredmények nem garantáltak",
             "Az elemző még fejlesztés alatt áll. Az eredmény téves lehet, vagy a valódi tempó fele, illetve "
             "kétszerese. Mielőtt beírod egy számhoz, mindig ellenőrizd kézzel."},
            {"Csatlakoztasd a keverődet vagy a hangkártyádat",
             "Bármilyen kompatibilis hangbemenet működik, nem csak a Traktor Z2. Az eszközt a Következő bemenet "
             "vagy a Frissítés gombbal választhatod ki; aztán játssz le egy lemezt, és figyeld, hogy mozdul-e "
             "a jelszintmérő."},
            {"Csatornák és időtartam",
             "Válaszd az Auto beállítást vagy egy sztereó párt, aztán a felkínált időtartamok egyikét. A "
             "hosszabb felvétel sem garantál pontosabb eredményt."},
            {"Original vagy Essentia",
             "Az Original a beépített becslő. Az Essentia csak akkor választható, ha telepítve van. Mindkettő "
             "internet nélkül működik, és mindkettő tévedhet."},
            {"Műfajkategóriák és ellenőrzés",
             "Válassz egy fő kategóriát (például Hip-hop és R&B), aztán egy alműfajt, és látod a jellemző és a "
             "tágabb BPM-tartományát. Ezek csak tájékoztató értékek."},
            {"Az eredmény használata egy számhoz",
             "Sikeres elemzés után nyomd meg a mért BPM melletti Használd egy számhoz… gombot. Úgy keresel a "
             "gyűjteményedben, mint a gyűjtemény oldalán; a tempó nélküli számok vannak elöl. Válassz tempót: "
             "a mért értéket, a felét vagy a dupláját. Elsőre a mért érték van kiválasztva, kivéve ha a "
             "kiválasztott műfaj szokásos tartományába a három közül pontosan egy esik. Ha az elemzés a másik "
             "oktávot is valószínűnek találta, a tempók alatti sor ezt jelzi: ha a lemezhez az illik, válaszd "
             "azt. Új elemzés indításakor a választó bezárul. A Megnyitás a szám űrlapján gomb (vagy dupla kattintás, "
             "vagy Enter) megnyitja a számot, a BPM mezőben ezzel a tempóval. Semmi sem mentődik, amíg meg nem "
             "nyomod a Szám mentése gombot; a Vissza a gyűjteményhez gomb változatlanul hagyja a számot."},
            {"Hangnem, biztonság és második jelölt",
             "Ugyanabból a felvételből a lemez hangnemét is megkapod, a BPM mellett, a Beállításokban választott "
             "jelöléssel. Az alatta lévő szó és sáv mutatja, mennyire biztos az elemzés: Biztos, Valószínű vagy "
             "Bizonytalan. A második jelölt a hozzá legközelebb álló hangnem; ha a hangnem bizonytalan, "
             "próbáld ki hallás alapján. Egyértelmű hangnem nélküli zenénél (például zajnál vagy csak dobnál) "
             "egy sor mondja meg, miért nincs hangnem, találgatás soha. A tempó mindkét esetben látszik."},
            {"Pitch-állás",
             "A Pitch-állás mezőbe azt írd, ahol a lemezjátszó pitch-csúszkája a lejátszás alatt áll, még az "
             "Elemzés indítása előtt: +6 %-on a lemez 6 %-kal gyorsabban szól, és nagyjából egy félhanggal "
             "magasabban. Az elemző a tempót és a hangnemet 0 %-ra számolva adja meg, vagyis a lemez saját "
             "értékeit, mert egy számhoz ezt érdemes tárolni, bárhol áll majd legközelebb a csúszka; mellettük "
             "azt is látod, ahogy szólt. Ha a korrekció közel negyedhangnyira esik, az eredmény jelzi, hogy a "
             "hangnem 0 %-on a két legközelebbi bármelyike lehet. A beállítás megmarad, amíg meg nem változtatod. "
             "A Használd egy számhoz… ablak a 0 %-os hangnemet bejelölve kínálja a tempó mellett, és a szám "
             "űrlapjának Hangnem mezőjébe teszi; ha a szám saját hangnemét megtartanád, vedd ki a jelölést."},
            {"Nincs online BPM-keresés",
             "Az online BPM-szolgáltatások, például a GetSongBPM, nem részei ennek a verziónak. Az elemző soha "
             "nem módosítja a mentett számaidat."},
        },
        {},
    };
    return {{"en", en}, {"hu", hu}};
}

std::map<QString, HelpPage> settings_help()
{
    HelpPage en{
        "Settings",
        "Settings — Help",
        "Customize the interface and manage your local database.",
        {
            {"Language and light/dark mode",
             "Switch the language and the appearance at any time. Your choices are stored apart from your "
             "music database."},
            {"Key notation",
             "Choose how musical keys are written everywhere in the app: Classical (A minor, C major; "
             "a-moll in Hungarian), Open Key (1m, 1d) or the key wheel (1A–12B). The choice applies at once and is "
             "stored with your other display choices, apart from your music database. A key can be typed in any "
             "notation, whichever you choose."},
            {"Weight of one record",
             "The weight of one record in its sleeve, in kg (0.05–2.00; 0.20 for a 12″ by default). A gig bag's "
             "count line multiplies it by the number of records to estimate what the bag weighs. It is saved as "
             "soon as you change it, with your other display choices."},
            {"Copy database — backup or transfer",
             "Copy database saves your whole collection, with its linked release data, into one .db file that "
             "you can take to another computer. The Discogs token is not included."},
            {"Import database — replaces, not merges",
             "Import database takes a valid database file of this application from another computer and "
             "replaces your collection with it. A dated backup of your current database is made first."},
            {"⚠ Reset database — permanent deletion",
             "Reset database deletes all tracks and release data after a second confirmation. No backup is "
             "made, so use Copy database first."},
            {"Offline data and updates",
             "Your collection stays on this computer, and updating the application does not delete it. Keep "
             "separate backups before major changes."},
        },
        {},
    };
    HelpPage hu{
        "Settings",
        "Beállítások — Súgó",
        "Szabd testre a felületet, és kezeld a helyi adatbázisodat.",
        {
            {"Nyelv és világos/sötét mód",
             "A nyelvet és a megjelenést bármikor átállíthatod. Ezeket a beállításokat a zenei adatbázistól "
             "külön tároljuk."},
            {"Hangnemjelölés",
             "Válaszd ki, hogyan írja az alkalmazás mindenhol a hangnemeket: klasszikus névvel (a-moll, C-dúr; "
             "angolul A minor), Open Key jelöléssel (1m, 1d) vagy a hangnemkerék számaival (1A–12B). A választás "
             "azonnal érvényes, és a többi megjelenítési beállításoddal együtt, a zenei adatbázistól külön "
             "tároljuk. Hangnemet bármelyik jelöléssel beírhatsz, akármelyiket választod."},
            {"Egy lemez súlya",
             "Egy lemez súlya a tasakjával együtt, kg-ban (0,05–2,00; alapértéke egy 12″-es lemezre 0,20). A "
             "fellépésre vitt táska összesítő sora ezt szorozza a lemezek számával, így becsüli a táska súlyát. "
             "A változtatást azonnal elmentjük a többi megjelenítési beállításoddal együtt."},
            {"Adatbázis másolása — biztonsági mentés vagy átvitel",
             "Az Adatbázis másolása a teljes gyűjteményedet a hozzárendelt kiadásadatokkal együtt egyetlen .db "
             "fájlba menti, amelyet átvihetsz egy másik számítógépre. A Discogs-token nem kerül bele."},
            {"Adatbázis importálása — csere, nem összefésülés",
             "Az Adatbázis importálása egy másik számítógépről hozott, érvényes adatbázisfájllal lecseréli a "
             "gyűjteményedet. Előtte dátumozott biztonsági mentés készül a jelenlegi adatbázisodról."},
            {"⚠ Adatbázis alaphelyzetbe állítása — végleges törlés",
             "Második megerősítés után minden szám és kiadásadat törlődik, biztonsági mentés nélkül. Előbb "
             "készíts mentést az Adatbázis másolása gombbal."},
            {"Offline adatok és frissítések",
             "A gyűjteményed ezen a számítógépen marad, és az alkalmazás frissítése nem törli. Nagyobb "
             "változtatások előtt készíts külön biztonsági mentést."},
        },
        {},
    };
    return {{"en", en}, {"hu", hu}};
}

std::map<QString, HelpPage> crates_help()
{
    HelpPage en{
        "Crates",
        "Crates — Help",
        "Crates are named lists of records. A crate marked with a gig date is a bag: the page then shows its pull "
        "list, the records in shelf order, and after the gig what is still out.",
        {
            {"Crates and their records",
             "New crate…, Rename… and Delete… work on the crate chosen on the left; deleting a crate asks first and "
             "leaves its records in the library. A record is the tracks of one release, or the tracks with the same "
             "artist and album. The right side lists the chosen crate's records with their location, tempos and "
             "keys. Drag a record to another place, or use Move up and Move down (Ctrl+Up, Ctrl+Down); Remove from "
             "crate takes it out."},
            {"Adding records",
             "Add to crate… is in the library's row menu, in the details window and in the mix finder (for the "
             "selected row). Choose a crate, or make one with New crate…. A record is in a crate at most once: "
             "adding it again changes nothing, and you are told so."},
            {"The gig bag",
             "Enter a date in the Gig date field (YYYY-MM-DD) to mark the crate as a bag; clear the field to make it "
             "a plain crate again. The pull list is sorted by location (\"A2\" before \"A10\"), so one walk along "
             "the shelves collects every record; records without a location come last, marked \"no location\". "
             "Tick the ✓ column (Packed) as you pack each record. The count line gives the number of records and "
             "their estimated weight, 0.2 kg a record. A bag whose date another program wrote in another form "
             "stays a bag: the list shows it without a date and the field keeps that text until you type a date."},
            {"Check-in after the gig",
             "Tick the ↩ column (Back on the shelf) for each record you put back. The line below the list shows how many packed "
             "records are still out. Every tick is saved at once and kept after a restart."},
            {"Printing a crate or a bag",
             "Print list… prints the chosen crate in its order, or a bag as its pull list in shelf order with the "
             "records without a location last, marked \"no location\". Each record has its place in the list, "
             "artist, album and location, then one line per track with its position, title, tempo and key, and a "
             "box to tick by hand as you pull it. Every page has the crate's name, the date, the number of "
             "records and its page number; a record is kept on one page. Choose the paper (A4 or Letter, "
             "remembered), then Save as PDF…, Preview… or Print…. "
             "A long list is written in the background: a window shows the page being written, and Cancel "
             "stops it without leaving a file (a file saved earlier under that name stays as it was). The "
             "preview shows lists of up to 300 pages; save a longer one as a PDF file to look through it."},
            {"Stickers for a crate",
             "Print stickers… below the list prints a sleeve sticker for each record of the chosen crate, in the "
             "crate's order; for a bag, in pull order. The sticker dialog is the same as from the library's row "
             "menu (see the library's help)."},
            {"Export as CSV",
             "Export as CSV… under the records writes the chosen crate's tracks to a CSV file in the order shown (a "
             "bag's in its pull order), in the same columns as the library's export, so the file can be imported "
             "again."},
        },
        {},
    };
    HelpPage hu{
        "Crates",
        "Ládák — Súgó",
        "A ládák lemezek elnevezett listái. A fellépés napjával megjelölt láda táska: ilyenkor az oldal a "
        "szedőlistáját mutatja, a lemezeket polcsorrendben, a fellépés után pedig azt, ami még kint van.",
        {
            {"Ládák és lemezeik",
             "Az Új láda…, az Átnevezés… és a Törlés… a bal oldalon kiválasztott ládára vonatkozik; a törlés előtt "
             "az alkalmazás rákérdez, és a láda lemezei a gyűjteményben maradnak. Egy lemez egy kiadás számai, vagy "
             "az azonos előadójú és albumú számok. A jobb oldal a kiválasztott láda lemezeit mutatja a helyükkel, "
             "tempóikkal és hangnemeikkel. Egy lemezt áthúzással vihetsz másik helyre, vagy a Feljebb és Lejjebb "
             "gombbal (billentyűzeten Vezérlő+Fel, Vezérlő+Le); a Kivétel a ládából kiveszi."},
            {"Lemezek hozzáadása",
             "A Hozzáadás ládához… a gyűjtemény sorainak menüjében, a részletek ablakában és a keverések keresőjében "
             "(a kiválasztott sorhoz) található. Válassz ládát, vagy készíts egyet az Új láda… gombbal. Egy lemez "
             "egy ládában legfeljebb egyszer szerepel: újbóli hozzáadása nem változtat semmit, és erről üzenet "
             "szól."},
            {"A fellépés táskája",
             "Írj dátumot a Fellépés napja mezőbe (ÉÉÉÉ-HH-NN), és a láda táska lesz; a mező kiürítésével újra "
             "egyszerű láda. A szedőlista hely szerint rendezett (\"A2\" az \"A10\" előtt), így egy végigjárással "
             "minden lemez összeszedhető a polcokról; a hely nélküli lemezek a végére kerülnek, \"nincs hely\" "
             "jelöléssel. Pipáld be a ✓ (Bepakolva) oszlopot, ahogy egy-egy lemezt bepakolsz. A számláló sor a "
             "lemezek számát és becsült súlyát mutatja, lemezenként 0,2 kg-mal. Ha egy táska dátumát egy másik "
             "alkalmazás más alakban írta, a láda táska marad: a lista dátum nélkül mutatja, a mező pedig megtartja "
             "azt a szöveget, amíg dátumot nem írsz be."},
            {"Visszapakolás a fellépés után",
             "Pipáld be a ↩ (Vissza a polcon) oszlopot minden lemeznél, amelyet visszatettél. A lista alatti sor mutatja, "
             "hány bepakolt lemez van még kint. Minden pipa azonnal mentődik, és újraindítás után is megmarad."},
            {"Láda vagy táska nyomtatása",
             "A Lista nyomtatása… a kiválasztott ládát a saját sorrendjében nyomtatja, a táskát pedig "
             "szedőlistaként, polcsorrendben, a hely nélküli lemezekkel a végén, \"nincs hely\" jelöléssel. Minden "
             "lemeznél ott a helye a listában, az előadó, az album és a hely, aztán számonként egy sor a "
             "pozícióval, a címmel, a tempóval és a hangnemmel, valamint egy négyzet, amelyet kézzel pipálhatsz ki, "
             "ahogy leveszed a lemezt. Minden oldalon ott a láda neve, a dátum, a lemezek száma és az oldalszám; "
             "egy lemez egy oldalon marad. Válaszd ki a papírt (A4 vagy Letter, az alkalmazás megjegyzi), aztán a "
             "Mentés PDF-ként…, az Előnézet… vagy a Nyomtatás… gombot. "
             "A hosszú lista a háttérben készül: egy ablak mutatja, hányadik oldal íródik, a Mégse pedig fájl "
             "nélkül leállítja (az ugyanilyen néven korábban mentett fájl érintetlen marad). Az előnézet "
             "legfeljebb 300 oldalas listát mutat; a hosszabbat mentsd PDF-fájlként, és abban lapozd végig."},
            {"Matricák egy ládához",
             "A lista alatti Matricák nyomtatása… a kiválasztott láda minden lemezéhez borítómatricát nyomtat, a "
             "láda sorrendjében; táskánál a szedőlista sorrendjében. A matricák ablaka ugyanaz, mint a gyűjtemény "
             "sorainak menüjéből (lásd a gyűjtemény súgóját)."},
            {"Exportálás CSV-be",
             "A lemezek alatti Exportálás CSV-be… a kiválasztott láda számait a látható sorrendben (táskánál a "
             "szedőlista sorrendjében) CSV-fájlba írja, a gyűjtemény exportjával azonos oszlopokkal, így a fájl "
             "újra importálható."},
        },
        {},
    };
    return {{"en", en}, {"hu", hu}};
}

}  // namespace

const std::map<QString, std::map<QString, HelpPage>> HELP_CONTENT = {
    {"library", library_help()}, {"add", add_help()},           {"vinyl", vinyl_help()},
    {"analyzer", analyzer_help()}, {"crates", crates_help()},    {"settings", settings_help()},
};

namespace {

// The sentences that name the Mac Keychain and their form for the system keyring.
struct KeyringSentence {
    // Searched for as an exact, case-sensitive piece of a section body. It must match the help
    // text to the last letter and full stop; the literal in the body may be split over several
    // lines, since the pieces are joined before the search.
    const char* macos;
    // Takes the place of the found sentence only, so it has to be complete with its full stop. It
    // has no space at the end because the one that follows the original sentence stays in the
    // body.
    const char* keyring;
};
const KeyringSentence KEYRING_SENTENCES[] = {
    {"On a Mac the token is stored in the Keychain.", "The token is stored in the system keyring; a locked keyring asks to be unlocked when the token is saved, and where none answers or it stays locked, the token is kept only while the app runs."},
    {"Macen a tokent a Kulcskarikában tároljuk.", "A tokent a rendszer kulcstartójában tároljuk; a zárolt kulcstartó a token mentésekor kéri a feloldását, és ha nem válaszol kulcstartó, vagy zárolva marad, csak addig őrizzük, amíg az alkalmazás fut."},
};

}  // namespace

// Finds the page, picks the language, then finishes a copy for this installation by completing the
// links and adapting the token sentence. web_host has to be a bare host name, without a scheme or
// a trailing slash, because the scheme is put before it and the stored path already begins with a
// slash. macos is an ordinary argument and not a compile-time switch, so both wordings can be
// produced on any platform.
std::optional<HelpPage> help_record(const QString& page, const QString& language, const std::string& web_host,
                                    bool macos)
{
    // Uses find() and not operator[], which would not compile on the const map. The key must match
    // exactly: "vinyl" is found, while "Vinyl" or an empty string gives std::nullopt.
    auto found = HELP_CONTENT.find(page);
    if (found == HELP_CONTENT.end())
        return std::nullopt;
    // A reference, so the texts of the page are not copied just to choose between the languages.
    // It stays valid because HELP_CONTENT is never changed after it is built.
    const auto& languages = found->second;
    auto in_language = languages.find(language);
    // An unknown language is not an error: "de", for example, gets the English page. The caller is
    // not told about the switch, as the returned page carries no language code.
    if (in_language == languages.end())
        in_language = languages.find("en");
    // Reached with end() only when a page has neither the requested language nor "en". Each page
    // in the table has "en", so this guards a page added later without it; leaving the check out
    // would dereference end() in that case.
    if (in_language == languages.end())
        return std::nullopt;
    // Has to be a copy and not a reference. The steps below rewrite addresses and bodies, and the
    // shared table must keep its bare paths, or a second call would put the scheme and host in
    // front of an address that already has them.
    HelpPage record = in_language->second;
    // Prepends to each address, so the table may hold only paths on the same host; a complete
    // address stored there would be spoiled. Pages with an empty link list pass through unchanged.
    for (HelpLink& link : record.links)
        link.address = "https://" + QString::fromStdString(web_host) + link.address;
    // The stored wording is the one for macOS, so nothing has to be done there. Every other system
    // gets the keyring sentences, whichever language was chosen.
    if (!macos) {
        // Tries each row on each section, including rows for the other language, which simply find
        // nothing. QString::replace() changes every occurrence and leaves the string alone when
        // there is none, so a mismatch passes silently. Only bodies are searched: a Keychain
        // sentence placed in a heading or in the introduction would keep its Mac wording.
        for (HelpSection& section : record.sections)
            for (const KeyringSentence& sentence : KEYRING_SENTENCES)
                section.body.replace(QString::fromUtf8(sentence.macos), QString::fromUtf8(sentence.keyring));
    }
    // The caller receives its own page and may change it freely without affecting later calls.
    return record;
}

// Recognises a warning by the text of its heading, so HelpSection needs no separate flag and a
// translation keeps the meaning as long as it keeps the marker. "⚠ DEMO — BPM results are not
// guaranteed" gives true; "Offline data and updates" and an empty heading give false.
bool is_warning_heading(const QString& heading)
{
    // The space is part of the test, so a sign followed directly by a letter does not count.
    // Neither does the sign with an emoji variation selector after it, which looks much the same
    // in an editor but puts another character before the space. Copy the marker from an existing
    // heading when adding a warning.
    return heading.startsWith(QString::fromUtf8("⚠ "));
}
