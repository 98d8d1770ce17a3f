<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CommandLine</name>
    <message>
        <source>--export and --snapshot cannot be used together</source>
        <translation>--export und --snapshot können nicht zusammen verwendet werden</translation>
    </message>
    <message>
        <source>--%1 is an option of --snapshot</source>
        <translation>--%1 ist eine Option von --snapshot</translation>
    </message>
    <message>
        <source>--%1 is an option of --export and --snapshot</source>
        <translation>--%1 ist eine Option von --export und --snapshot</translation>
    </message>
    <message>
        <source>
Exit status:
  0  success; or the folders were handed to the running instance
  1  --export or --snapshot: the folder could not be read, or the file
     could not be written
  2  the command line is not understood
</source>
        <translation>
Exit-Status:
  0  Erfolg; oder die Ordner wurden an die laufende Instanz übergeben
  1  --export oder --snapshot: der Ordner konnte nicht gelesen oder die Datei
     nicht geschrieben werden
  2  die Befehlszeile wird nicht verstanden
</translation>
    </message>
    <message>
        <source>Shows this help and exits.</source>
        <translation>Zeigt diese Hilfe und beendet sich.</translation>
    </message>
    <message>
        <source>Shows the version and exits.</source>
        <translation>Zeigt die Version und beendet sich.</translation>
    </message>
    <message>
        <source>Opens the folders in a process of their own, not in the running one.</source>
        <translation>Öffnet die Ordner in einem eigenen Prozess, nicht im laufenden.</translation>
    </message>
    <message>
        <source>Writes the folder&apos;s entries as CSV to FILE and exits.</source>
        <translation>Schreibt die Einträge des Ordners als CSV in FILE und beendet sich.</translation>
    </message>
    <message>
        <source>Draws the folder&apos;s plot into a PNG file and exits.</source>
        <translation>Zeichnet das Diagramm des Ordners in eine PNG-Datei und beendet sich.</translation>
    </message>
    <message>
        <source>Export, snapshot: lists the contents of subfolders.</source>
        <translation>Export, Schnappschuss: führt den Inhalt der Unterordner auf.</translation>
    </message>
    <message>
        <source>Export, snapshot: lists folders themselves.</source>
        <translation>Export, Schnappschuss: führt die Ordner selbst auf.</translation>
    </message>
    <message>
        <source>Export, snapshot: lists invisible entries.</source>
        <translation>Export, Schnappschuss: führt unsichtbare Einträge auf.</translation>
    </message>
    <message>
        <source>Export, snapshot: only names that hold the terms of TEXT.</source>
        <translation>Export, Schnappschuss: nur Namen, die die Begriffe aus TEXT enthalten.</translation>
    </message>
    <message>
        <source>Snapshot: W x H points (1000x700 unless given).</source>
        <translation>Schnappschuss: W x H Punkt (1000x700, wenn nicht angegeben).</translation>
    </message>
    <message>
        <source>Snapshot: device pixels a point, 0.5 to 4 (1 unless given).</source>
        <translation>Schnappschuss: Gerätepixel je Punkt, 0,5 bis 4 (1, wenn nicht angegeben).</translation>
    </message>
    <message>
        <source>Snapshot: created, changed or size across.</source>
        <translation>Schnappschuss: created, changed oder size waagerecht.</translation>
    </message>
    <message>
        <source>Snapshot: uniform dots, or dots by size.</source>
        <translation>Schnappschuss: einheitliche Punkte oder Punkte nach Größe.</translation>
    </message>
    <message>
        <source>Snapshot: highlighted label size, 1 to 200 (12 unless given).</source>
        <translation>Schnappschuss: Größe der hervorgehobenen Beschriftung, 1 bis 200 (12, wenn nicht angegeben).</translation>
    </message>
    <message>
        <source>Snapshot: height zoom, 0.1 to 4 (1 unless given).</source>
        <translation>Schnappschuss: Höhenzoom, 0,1 bis 4 (1, wenn nicht angegeben).</translation>
    </message>
    <message>
        <source>Snapshot: top, bottom, or a fraction of the way down from 0 (top) to 1 (bottom).</source>
        <translation>Schnappschuss: top, bottom oder ein Bruchteil des Wegs nach unten von 0 (oben) bis 1 (unten).</translation>
    </message>
    <message>
        <source>Shows the entries of folders as scatter plots, one window per folder. Folders
given while Nerid runs open in the running instance.

Without a display:
  nerid --export FILE [--subfolders] [--folders] [--invisibles] [--search TEXT] FOLDER
    writes the folder&apos;s entries as CSV (FILE - is standard output).
  nerid --snapshot FILE.png [--size WxH] [--scale F] [--x-axis created|changed|size]
        [--dot-size uniform|size] [--label-size PT] [--height-zoom F]
        [--scroll top|bottom|FRACTION] [--colours classic|system|high-contrast]
        [--subfolders] [--folders] [--invisibles] [--search TEXT] FOLDER
    draws the folder&apos;s plot into a PNG.</source>
        <translation>Zeigt die Einträge von Ordnern als Streudiagramme, ein Fenster je Ordner. Ordner,
die übergeben werden, während Nerid läuft, öffnen sich in der laufenden Instanz.

Ohne Bildschirm:
  nerid --export FILE [--subfolders] [--folders] [--invisibles] [--search TEXT] FOLDER
    schreibt die Einträge des Ordners als CSV (FILE - ist die Standardausgabe).
  nerid --snapshot FILE.png [--size WxH] [--scale F] [--x-axis created|changed|size]
        [--dot-size uniform|size] [--label-size PT] [--height-zoom F]
        [--scroll top|bottom|FRACTION] [--colours classic|system|high-contrast]
        [--subfolders] [--folders] [--invisibles] [--search TEXT] FOLDER
    zeichnet das Diagramm des Ordners in ein PNG.</translation>
    </message>
    <message>
        <source>Snapshot: classic (white paper, unless given), system (the desktop&apos;s colours) or high-contrast.</source>
        <translation>Schnappschuss: classic (weißes Papier, wenn nicht angegeben), system (die Farben des Desktops) oder high-contrast.</translation>
    </message>
</context>
<context>
    <name>DisplaySettings</name>
    <message>
        <source>Display Settings</source>
        <translation>Anzeigeeinstellungen</translation>
    </message>
    <message>
        <source>Entries to list in this window:</source>
        <translation>In diesem Fenster aufführen:</translation>
    </message>
    <message>
        <source>&amp;Folders themselves</source>
        <translation>&amp;Ordner selbst</translation>
    </message>
    <message>
        <source>&amp;Contents of subfolders</source>
        <translation>&amp;Inhalt der Unterordner</translation>
    </message>
    <message>
        <source>&amp;Hidden entries</source>
        <translation>&amp;Versteckte Einträge</translation>
    </message>
    <message>
        <source>Changes apply when this window closes.</source>
        <translation>Änderungen gelten, sobald dieses Fenster geschlossen wird.</translation>
    </message>
</context>
<context>
    <name>FileInfo</name>
    <message>
        <source>File Info</source>
        <translation>Dateiinformationen</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>Größe:</translation>
    </message>
    <message>
        <source>Extension:</source>
        <translation>Endung:</translation>
    </message>
    <message>
        <source>Modified:</source>
        <translation>Geändert:</translation>
    </message>
    <message>
        <source>Created:</source>
        <translation>Erstellt:</translation>
    </message>
    <message>
        <source>Path:</source>
        <translation>Pfad:</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Pfad</translation>
    </message>
</context>
<context>
    <name>KEL</name>
    <message>
        <source>Untitled</source>
        <translation>Unbenannt</translation>
    </message>
    <message>
        <source>&amp;Across:</source>
        <translation>&amp;Quer:</translation>
    </message>
    <message>
        <source>What places a dot across: creation date, modification date or size</source>
        <translation>Was einen Punkt waagerecht platziert: Erstellungsdatum, Änderungsdatum oder Größe</translation>
    </message>
    <message>
        <source>created</source>
        <translation>erstellt</translation>
    </message>
    <message>
        <source>changed</source>
        <translation>geändert</translation>
    </message>
    <message>
        <source>size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Dot si&amp;ze:</source>
        <translation>Punkt&amp;größe:</translation>
    </message>
    <message>
        <source>All dots one size, or dots that grow with the entry&apos;s size</source>
        <translation>Alle Punkte gleich groß oder Punkte, die mit der Größe des Eintrags wachsen</translation>
    </message>
    <message>
        <source>uniform</source>
        <translation>einheitlich</translation>
    </message>
    <message>
        <source>&amp;Height:</source>
        <translation>&amp;Höhe:</translation>
    </message>
    <message>
        <source>Stretches the plot vertically</source>
        <translation>Streckt das Diagramm senkrecht</translation>
    </message>
    <message>
        <source>Search names</source>
        <translation>Namen suchen</translation>
    </message>
    <message>
        <source>Shows only the entries whose names contain every word typed here</source>
        <translation>Zeigt nur die Einträge, deren Namen jedes hier eingegebene Wort enthalten</translation>
    </message>
    <message>
        <source>Display &amp;Settings…</source>
        <translation>Anzeige&amp;einstellungen …</translation>
    </message>
    <message>
        <source>Which entries this window lists</source>
        <translation>Welche Einträge dieses Fenster aufführt</translation>
    </message>
    <message>
        <source>No folder open</source>
        <translation>Kein Ordner geöffnet</translation>
    </message>
    <message>
        <source>Entries in the plot: a search or Show Selection Only leaves out the others</source>
        <translation>Einträge im Diagramm: eine Suche oder „Nur Auswahl zeigen“ lässt die übrigen weg</translation>
    </message>
    <message>
        <source>Selection only</source>
        <translation>Nur Auswahl</translation>
    </message>
    <message>
        <source>Only the selected entries are shown; press Escape to show all again</source>
        <translation>Nur die ausgewählten Einträge werden gezeigt; Escape zeigt wieder alle</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>Stops reading and shows what was read (Escape)</source>
        <translation>Hört auf zu lesen und zeigt, was gelesen wurde (Escape)</translation>
    </message>
    <message>
        <source>View Options</source>
        <translation>Ansichtsoptionen</translation>
    </message>
    <message>
        <source>&amp;Push strength:</source>
        <translation>&amp;Schubstärke:</translation>
    </message>
    <message>
        <source>How strongly dots near the pointer are pushed apart</source>
        <translation>Wie stark Punkte nahe dem Zeiger auseinandergeschoben werden</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>Gentle</source>
        <translation>Sanft</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Mittel</translation>
    </message>
    <message>
        <source>Strong</source>
        <translation>Stark</translation>
    </message>
    <message>
        <source>&amp;Dot zoom:</source>
        <translation>Punkt&amp;zoom:</translation>
    </message>
    <message>
        <source>Scales every dot</source>
        <translation>Skaliert jeden Punkt</translation>
    </message>
    <message>
        <source>&amp;Highlighted label:</source>
        <translation>&amp;Hervorgehobene Beschriftung:</translation>
    </message>
    <message>
        <source>Label size of the entry nearest to the pointer, in points</source>
        <translation>Schriftgröße des Eintrags, der dem Zeiger am nächsten ist, in Punkt</translation>
    </message>
    <message>
        <source>&amp;Other labels:</source>
        <translation>&amp;Andere Beschriftungen:</translation>
    </message>
    <message>
        <source>Label size of the other entries, in points</source>
        <translation>Schriftgröße der anderen Einträge, in Punkt</translation>
    </message>
    <message>
        <source>&amp;Fit Labels to Window</source>
        <translation>Beschriftungen an &amp;Fenster anpassen</translation>
    </message>
    <message>
        <source>Makes the labels as large as fits all of them in the window</source>
        <translation>Macht die Beschriftungen so groß, dass alle ins Fenster passen</translation>
    </message>
    <message>
        <source>Draw &amp;all names</source>
        <translation>Alle &amp;Namen zeichnen</translation>
    </message>
    <message>
        <source>Labels every dot, not only the one nearest to the pointer</source>
        <translation>Beschriftet jeden Punkt, nicht nur den, der dem Zeiger am nächsten ist</translation>
    </message>
    <message>
        <source>&amp;Reverse horizontal axis</source>
        <translation>Waagerechte Achse &amp;umkehren</translation>
    </message>
    <message>
        <source>First name at &amp;top</source>
        <translation>Erster Name &amp;oben</translation>
    </message>
    <message>
        <source>Names in order from the top; off: from the bottom</source>
        <translation>Namen der Reihe nach von oben; aus: von unten</translation>
    </message>
    <message>
        <source>&amp;Lock dots</source>
        <translation>&amp;Punkte festhalten</translation>
    </message>
    <message>
        <source>Freezes the dots where they are</source>
        <translation>Hält die Punkte an ihrem Platz fest</translation>
    </message>
    <message>
        <source>Live updates cover only part of the folders</source>
        <translation>Live-Aktualisierungen erfassen nur einen Teil der Ordner</translation>
    </message>
    <message>
        <source>The system&apos;s limit of watched folders (fs.inotify.max_user_watches) was reached: changes in some folders show only after a reload</source>
        <translation>Die Systemgrenze für beobachtete Ordner (fs.inotify.max_user_watches) ist erreicht: Änderungen in einigen Ordnern erscheinen erst nach einem Neuladen</translation>
    </message>
    <message>
        <source>Show Them</source>
        <translation>Zeigen</translation>
    </message>
    <message>
        <source>Lists the entries that this window&apos;s display settings leave out</source>
        <translation>Führt die Einträge auf, die die Anzeigeeinstellungen dieses Fensters weglassen</translation>
    </message>
    <message>
        <source>Across</source>
        <translation>Quer</translation>
    </message>
    <message>
        <source>Dot size</source>
        <translation>Punktgröße</translation>
    </message>
    <message>
        <source>Height</source>
        <translation>Höhe</translation>
    </message>
    <message>
        <source>Push strength</source>
        <translation>Schubstärke</translation>
    </message>
    <message>
        <source>Dot zoom</source>
        <translation>Punktzoom</translation>
    </message>
    <message>
        <source>Highlighted label size</source>
        <translation>Größe der hervorgehobenen Beschriftung</translation>
    </message>
    <message>
        <source>Other labels size</source>
        <translation>Größe der anderen Beschriftungen</translation>
    </message>
</context>
<context>
    <name>OpenPanel</name>
    <message>
        <source>Open Folder</source>
        <translation>Ordner öffnen</translation>
    </message>
</context>
<context>
    <name>Preferences</name>
    <message>
        <source>New windows list</source>
        <translation>Neue Fenster führen auf</translation>
    </message>
    <message>
        <source>&amp;Folders as entries of their own</source>
        <translation>&amp;Ordner als eigene Einträge</translation>
    </message>
    <message>
        <source>The contents of &amp;subfolders</source>
        <translation>Den Inhalt der &amp;Unterordner</translation>
    </message>
    <message>
        <source>&amp;Hidden entries (names starting with a dot)</source>
        <translation>&amp;Versteckte Einträge (Namen, die mit einem Punkt beginnen)</translation>
    </message>
    <message>
        <source>These choices apply to windows opened from now on. View ▸ Display Settings changes what an open window lists.</source>
        <translation>Diese Auswahl gilt für Fenster, die ab jetzt geöffnet werden. Ansicht ▸ Anzeigeeinstellungen ändert, was ein offenes Fenster aufführt.</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Plot colours</source>
        <translation>Diagrammfarben</translation>
    </message>
    <message>
        <source>&amp;Classic: white paper</source>
        <translation>&amp;Klassisch: weißes Papier</translation>
    </message>
    <message>
        <source>Follow the s&amp;ystem&apos;s colours (dark themes included)</source>
        <translation>Den Farben des &amp;Systems folgen (auch dunklen Designs)</translation>
    </message>
    <message>
        <source>High con&amp;trast: every label easy to read</source>
        <translation>&amp;Hoher Kontrast: jede Beschriftung gut lesbar</translation>
    </message>
</context>
<context>
    <name>RecentDocuments</name>
    <message>
        <source>Clear Menu</source>
        <translation>Menü leeren</translation>
    </message>
</context>
<context>
    <name>UserDefaults</name>
    <message>
        <source>a folder</source>
        <translation>ein Ordner</translation>
    </message>
    <message>
        <source>a named pipe</source>
        <translation>eine benannte Pipe</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>ein Socket</translation>
    </message>
    <message>
        <source>a character device</source>
        <translation>ein zeichenorientiertes Gerät</translation>
    </message>
    <message>
        <source>a block device</source>
        <translation>ein blockorientiertes Gerät</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>keine reguläre Datei</translation>
    </message>
    <message>
        <source>Settings cannot be read or saved: %1</source>
        <translation>Einstellungen können weder gelesen noch gespeichert werden: %1</translation>
    </message>
    <message>
        <source>%1 is a link to nothing (%2)</source>
        <translation>%1 ist ein Link ins Leere (%2)</translation>
    </message>
    <message>
        <source>%1 is a link to %2</source>
        <translation>%1 ist ein Link auf %2</translation>
    </message>
    <message>
        <source>%1 is %2</source>
        <translation>%1 ist %2</translation>
    </message>
    <message>
        <source>Settings cannot be saved: %1 cannot be written (%2)</source>
        <translation>Einstellungen können nicht gespeichert werden: %1 kann nicht geschrieben werden (%2)</translation>
    </message>
</context>
<context>
    <name>VOK_DisplaySettingsController</name>
    <message>
        <source>Display Settings</source>
        <translation>Anzeigeeinstellungen</translation>
    </message>
    <message>
        <source>Display Settings — %1</source>
        <translation>Anzeigeeinstellungen — %1</translation>
    </message>
</context>
<context>
    <name>VOK_Distribution</name>
    <message>
        <source>%1 to under %2</source>
        <translation>%1 bis unter %2</translation>
    </message>
</context>
<context>
    <name>VOK_DocumentController</name>
    <message>
        <source>&amp;New Window</source>
        <translation>&amp;Neues Fenster</translation>
    </message>
    <message>
        <source>&amp;Open Folder…</source>
        <translation>Ordner ö&amp;ffnen …</translation>
    </message>
    <message>
        <source>&amp;Close Window</source>
        <translation>Fenster &amp;schließen</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>Select &amp;All</source>
        <translation>&amp;Alles auswählen</translation>
    </message>
    <message>
        <source>&amp;Deselect All</source>
        <translation>Auswahl aufhe&amp;ben</translation>
    </message>
    <message>
        <source>&amp;Find…</source>
        <translation>&amp;Suchen …</translation>
    </message>
    <message>
        <source>Show &amp;Selection Only</source>
        <translation>Nur Aus&amp;wahl zeigen</translation>
    </message>
    <message>
        <source>Show All &amp;Entries</source>
        <translation>Alle Einträge &amp;zeigen</translation>
    </message>
    <message>
        <source>&amp;Preferences…</source>
        <translation>&amp;Einstellungen …</translation>
    </message>
    <message>
        <source>&amp;View Options</source>
        <translation>&amp;Ansichtsoptionen</translation>
    </message>
    <message>
        <source>File &amp;Info</source>
        <translation>Datei&amp;informationen</translation>
    </message>
    <message>
        <source>&amp;Display Settings…</source>
        <translation>Anzeige&amp;einstellungen …</translation>
    </message>
    <message>
        <source>&amp;Reload</source>
        <translation>&amp;Neu laden</translation>
    </message>
    <message>
        <source>&amp;Fit Labels to Window</source>
        <translation>Beschriftungen an &amp;Fenster anpassen</translation>
    </message>
    <message>
        <source>&amp;Lock Dots</source>
        <translation>&amp;Punkte festhalten</translation>
    </message>
    <message>
        <source>F&amp;ull Screen</source>
        <translation>&amp;Vollbild</translation>
    </message>
    <message>
        <source>&amp;About Nerid</source>
        <translation>&amp;Über Nerid</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>Open &amp;Recent</source>
        <translation>&amp;Zuletzt geöffnet</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>About Nerid</source>
        <translation>Über Nerid</translation>
    </message>
    <message>
        <source>&lt;h3&gt;Nerid %1&lt;/h3&gt;&lt;p&gt;Shows the entries of a folder as a scatter plot: across by date or size, down by name.&lt;/p&gt;</source>
        <translation>&lt;h3&gt;Nerid %1&lt;/h3&gt;&lt;p&gt;Zeigt die Einträge eines Ordners als Streudiagramm: waagerecht nach Datum oder Größe, senkrecht nach Name.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>&amp;Export List…</source>
        <translation>Liste &amp;exportieren …</translation>
    </message>
    <message>
        <source>Export &amp;Plot…</source>
        <translation>&amp;Diagramm exportieren …</translation>
    </message>
    <message>
        <source>Export List</source>
        <translation>Liste exportieren</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV-Dateien (*.csv)</translation>
    </message>
    <message>
        <source>%1 could not be written: %2</source>
        <translation>%1 konnte nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Export Plot</source>
        <translation>Diagramm exportieren</translation>
    </message>
    <message>
        <source>PNG images (*.png);;SVG drawings (*.svg)</source>
        <translation>PNG-Bilder (*.png);;SVG-Zeichnungen (*.svg)</translation>
    </message>
    <message>
        <source>%1 could not be written.</source>
        <translation>%1 konnte nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>Open &amp;Selected Entries</source>
        <translation>&amp;Ausgewählte Einträge öffnen</translation>
    </message>
    <message>
        <source>Show in &amp;File Manager</source>
        <translation>Im Datei&amp;manager zeigen</translation>
    </message>
    <message>
        <source>Zoom &amp;Out</source>
        <translation>Ver&amp;kleinern</translation>
    </message>
    <message>
        <source>Live U&amp;pdates</source>
        <translation>&amp;Live-Aktualisierungen</translation>
    </message>
    <message>
        <source>Zoom I&amp;n</source>
        <translation>Ver&amp;größern</translation>
    </message>
</context>
<context>
    <name>VOK_FileInfoController</name>
    <message>
        <source>%1 bytes</source>
        <translation>%1 Bytes</translation>
    </message>
</context>
<context>
    <name>VOK_KelToolBar</name>
    <message>
        <source>Controls</source>
        <translation>Bedienelemente</translation>
    </message>
    <message>
        <source>More Controls</source>
        <translation>Weitere Bedienelemente</translation>
    </message>
</context>
<context>
    <name>VOK_KelView</name>
    <message>
        <source>&amp;Open</source>
        <translation>Ö&amp;ffnen</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>Show in &amp;File Manager</source>
        <translation>Im &amp;Dateimanager zeigen</translation>
    </message>
    <message>
        <source>Select &amp;All</source>
        <translation>&amp;Alles auswählen</translation>
    </message>
    <message>
        <source>&amp;Deselect All</source>
        <translation>Auswahl aufhe&amp;ben</translation>
    </message>
    <message>
        <source>Reading %1…</source>
        <translation>Lese %1 …</translation>
    </message>
    <message>
        <source>No entries match</source>
        <translation>Keine Einträge passen</translation>
    </message>
    <message>
        <source>Drag your folder here</source>
        <translation>Ziehen Sie Ihren Ordner hierher</translation>
    </message>
    <message>
        <source>%1: 1 entry, %2</source>
        <translation>%1: 1 Eintrag, %2</translation>
    </message>
    <message>
        <source>%1: %2 entries, %3</source>
        <translation>%1: %2 Einträge, %3</translation>
    </message>
</context>
<context>
    <name>VOK_NeridController</name>
    <message>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>Recent Searches</source>
        <translation>Letzte Suchen</translation>
    </message>
    <message>
        <source>No recent searches</source>
        <translation>Keine letzten Suchen</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>Recent searches</source>
        <translation>Letzte Suchen</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>Unbenannt</translation>
    </message>
    <message>
        <source>%1 shown</source>
        <translation>%1 gezeigt</translation>
    </message>
    <message>
        <source>Reading…</source>
        <translation>Lese …</translation>
    </message>
    <message>
        <source>%1 entries read</source>
        <translation>%1 Einträge gelesen</translation>
    </message>
    <message>
        <source>%1 names listed</source>
        <translation>%1 Namen aufgelistet</translation>
    </message>
    <message>
        <source>Stopped after %1 entries</source>
        <translation>Nach %1 Einträgen angehalten</translation>
    </message>
    <message>
        <source>Cannot be read</source>
        <translation>Kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>“%1” cannot be opened: it is %2</source>
        <translation>„%1“ kann nicht geöffnet werden: es ist %2</translation>
    </message>
    <message>
        <source>%1 entries cannot be opened: named pipes, sockets and devices go to no application</source>
        <translation>%1 Einträge können nicht geöffnet werden: benannte Pipes, Sockets und Geräte gehen an keine Anwendung</translation>
    </message>
    <message>
        <source>%1 objects</source>
        <translation>%1 Objekte</translation>
    </message>
    <message>
        <source>1 folder</source>
        <translation>1 Ordner</translation>
    </message>
    <message>
        <source>%1 folders</source>
        <translation>%1 Ordner</translation>
    </message>
    <message>
        <source>1 hidden entry</source>
        <translation>1 versteckter Eintrag</translation>
    </message>
    <message>
        <source>%1 hidden entries</source>
        <translation>%1 versteckte Einträge</translation>
    </message>
    <message>
        <source>%1 and %2 not shown</source>
        <translation>%1 und %2 nicht gezeigt</translation>
    </message>
    <message>
        <source>%1 not shown</source>
        <translation>%1 nicht gezeigt</translation>
    </message>
    <message>
        <source>Show in File Manager</source>
        <translation>Im Dateimanager zeigen</translation>
    </message>
    <message>
        <source>Open Entries</source>
        <translation>Einträge öffnen</translation>
    </message>
    <message>
        <source>Show %1 entries in the file manager?</source>
        <translation>%1 Einträge im Dateimanager zeigen?</translation>
    </message>
    <message>
        <source>Open %1 entries?</source>
        <translation>%1 Einträge öffnen?</translation>
    </message>
    <message>
        <source>Where no file manager answers, each folder that holds them opens in a window of its own.</source>
        <translation>Wo kein Dateimanager antwortet, öffnet sich jeder Ordner, der sie enthält, in einem eigenen Fenster.</translation>
    </message>
    <message>
        <source>Each entry opens in its own application.</source>
        <translation>Jeder Eintrag öffnet sich in seiner eigenen Anwendung.</translation>
    </message>
    <message>
        <source>Show %1</source>
        <translation>%1 zeigen</translation>
    </message>
    <message>
        <source>Open %1</source>
        <translation>%1 öffnen</translation>
    </message>
    <message>
        <source>Clear Search</source>
        <translation>Suche leeren</translation>
    </message>
    <message>
        <source>&amp;Back</source>
        <translation>&amp;Zurück</translation>
    </message>
    <message>
        <source>Back to what the window showed before (Alt+Left)</source>
        <translation>Zurück zu dem, was das Fenster vorher zeigte (Alt+Links)</translation>
    </message>
    <message>
        <source>For&amp;ward</source>
        <translation>Vor&amp;wärts</translation>
    </message>
    <message>
        <source>Forward again to what Back left (Alt+Right)</source>
        <translation>Wieder vorwärts zu dem, was Zurück verlassen hat (Alt+Rechts)</translation>
    </message>
    <message>
        <source>Narrow to &amp;Selected Range</source>
        <translation>Auf den ausgewählten &amp;Bereich eingrenzen</translation>
    </message>
    <message>
        <source>Dis&amp;tribution</source>
        <translation>Ver&amp;teilung</translation>
    </message>
</context>
<context>
    <name>VOK_PlotAccessibility</name>
    <message>
        <source>Entries</source>
        <translation>Einträge</translation>
    </message>
    <message numerus="yes">
        <source>%n entries shown</source>
        <translation>
            <numerusform>%n Eintrag gezeigt</numerusform>
            <numerusform>%n Einträge gezeigt</numerusform>
        </translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>modified %1, created %2</source>
        <translation>geändert %1, erstellt %2</translation>
    </message>
    <message>
        <source>Folder, %1</source>
        <translation>Ordner, %1</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
</context>
<context>
    <name>Workspace</name>
    <message>
        <source>a link to nothing</source>
        <translation>ein Link ins Leere</translation>
    </message>
    <message>
        <source>a named pipe</source>
        <translation>eine benannte Pipe</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>ein Socket</translation>
    </message>
    <message>
        <source>a character device</source>
        <translation>ein zeichenorientiertes Gerät</translation>
    </message>
    <message>
        <source>a block device</source>
        <translation>ein blockorientiertes Gerät</translation>
    </message>
</context>
</TS>
