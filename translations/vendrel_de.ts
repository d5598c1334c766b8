<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>vendrel::Message</name>
    <message>
        <source>Operation aborted</source>
        <translation>Vorgang abgebrochen</translation>
    </message>
    <message>
        <source>Stream read error</source>
        <translation>Stream-Read-Fehler</translation>
    </message>
    <message>
        <source>Stream write error</source>
        <translation>Stream-Schreib-Fehler</translation>
    </message>
    <message>
        <source>Cannot open file %1</source>
        <translation>Datei %1 kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>Cannot create file %1</source>
        <translation>Datei %1 kann nicht erstellt werden</translation>
    </message>
    <message>
        <source>Invalid MIDI file ID</source>
        <translation>Ungültige MIDI-Datei-Kennung</translation>
    </message>
    <message>
        <source>Invalid MIDI header size</source>
        <translation>Ungültige Größe des MIDI-Kopfes</translation>
    </message>
    <message>
        <source>Invalid track start ID</source>
        <translation>Ungültige Kennung am Spuranfang</translation>
    </message>
    <message>
        <source>Invalid track length</source>
        <translation>Ungültige Spurlänge</translation>
    </message>
    <message>
        <source>Unexpected end of track</source>
        <translation>Unerwartetes Spurende</translation>
    </message>
    <message>
        <source>Track too long</source>
        <translation>Spur zu lang</translation>
    </message>
    <message>
        <source>Error in Sysex</source>
        <translation>Fehler in Sysex</translation>
    </message>
    <message>
        <source>Error in Running Status</source>
        <translation>Fehler im Running Status</translation>
    </message>
    <message>
        <source>Sysex event too long</source>
        <translation>Sysex-Ereignis zu lang</translation>
    </message>
    <message>
        <source>Meta event too long</source>
        <translation>Meta-Ereignis zu lang</translation>
    </message>
    <message>
        <source>System error inserting event</source>
        <translation>Systemfehler beim Einfügen eines Ereignisses</translation>
    </message>
    <message>
        <source>Size exceeds capacity</source>
        <translation>Größe übersteigt die Kapazität</translation>
    </message>
    <message>
        <source>Unable to commit memory</source>
        <translation>Speicher kann nicht bereitgestellt werden</translation>
    </message>
    <message>
        <source>Unable to reserve memory</source>
        <translation>Speicher kann nicht reserviert werden</translation>
    </message>
    <message>
        <source>RIFF Chunk ID must be four characters long</source>
        <translation>Die RIFF-Chunk-Kennung muss vier Zeichen lang sein</translation>
    </message>
    <message>
        <source>Unable to create %1</source>
        <translation>%1 kann nicht erstellt werden</translation>
    </message>
    <message>
        <source>Unable to open %1</source>
        <translation>%1 kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>Unable to descend into %1</source>
        <translation>Chunk %1 nicht gefunden</translation>
    </message>
    <message>
        <source>Cannot open %1:</source>
        <translation>%1 kann nicht geöffnet werden:</translation>
    </message>
    <message>
        <source>no such file</source>
        <translation>Datei nicht vorhanden</translation>
    </message>
    <message>
        <source>header, byte %1</source>
        <translation>Kopf, Byte %1</translation>
    </message>
    <message>
        <source>track %1 of %2</source>
        <translation>Spur %1 von %2</translation>
    </message>
    <message>
        <source>byte %1</source>
        <translation>Byte %1</translation>
    </message>
</context>
<context>
    <name>vendrel::TInstanceManager</name>
    <message>
        <source> Program is running. Start again?</source>
        <translation> Das Programm läuft schon. Noch einmal starten?</translation>
    </message>
</context>
<context>
    <name>vendrel::TLibraryForm</name>
    <message>
        <source>Search title, artist, file name or words of the lyric</source>
        <translation>Titel, Interpret, Dateiname oder Wörter des Liedtexts suchen</translation>
    </message>
    <message>
        <source>The library is empty.

Add a folder of songs with &quot;Add Folder...&quot; below
(or from a terminal: vendrel --library-add FOLDER).

Its .mid, .kar and .rmi files are read once; then they are found as you type.</source>
        <translation>Die Bibliothek ist leer.

Fügen Sie unten mit &quot;Ordner hinzufügen...&quot; einen Ordner mit Liedern hinzu
(oder im Terminal: vendrel --library-add ORDNER).

Seine .mid-, .kar- und .rmi-Dateien werden einmal gelesen; dann werden sie beim Tippen gefunden.</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Spielen</translation>
    </message>
    <message>
        <source>Add to Queue</source>
        <translation>In die Warteschlange</translation>
    </message>
    <message>
        <source>Add Folder...</source>
        <translation>Ordner hinzufügen...</translation>
    </message>
    <message>
        <source>Remove Folder...</source>
        <translation>Ordner entfernen...</translation>
    </message>
    <message>
        <source>Rescan</source>
        <translation>Neu einlesen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>%1 of %2 songs read</source>
        <translation>%1 von %2 Liedern gelesen</translation>
    </message>
    <message>
        <source>%1 songs</source>
        <translation>%1 Lieder</translation>
    </message>
    <message>
        <source>%1 of %2 songs found</source>
        <translation>%1 von %2 Liedern gefunden</translation>
    </message>
    <message>
        <source>Queued: %1</source>
        <translation>Eingereiht: %1</translation>
    </message>
    <message>
        <source>Queued %1 songs</source>
        <translation>%1 Lieder eingereiht</translation>
    </message>
    <message>
        <source>Add a Folder of Songs</source>
        <translation>Einen Ordner mit Liedern hinzufügen</translation>
    </message>
    <message>
        <source>Reading %1 ...</source>
        <translation>%1 wird gelesen ...</translation>
    </message>
    <message>
        <source>Remove a Folder</source>
        <translation>Einen Ordner entfernen</translation>
    </message>
    <message>
        <source>Folder to remove from the library
(its files stay where they are):</source>
        <translation>Ordner, der aus der Bibliothek entfernt wird
(seine Dateien bleiben, wo sie sind):</translation>
    </message>
    <message>
        <source>Removed %1</source>
        <translation>%1 entfernt</translation>
    </message>
    <message>
        <source>Song Library</source>
        <translation>Liederbibliothek</translation>
    </message>
</context>
<context>
    <name>vendrel::TLibraryModel</name>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>Artist</source>
        <translation>Interpret</translation>
    </message>
    <message>
        <source>Length</source>
        <translation>Länge</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Best score: %1</source>
        <translation>Bestwert: %1</translation>
    </message>
    <message>
        <source>Best score of %1: %2</source>
        <translation>Bestwert von %1: %2</translation>
    </message>
    <message>
        <source> (sung %1 times)</source>
        <translation> (%1-mal gesungen)</translation>
    </message>
    <message>
        <source>Best</source>
        <translation>Bestwert</translation>
    </message>
</context>
<context>
    <name>vendrel::TLyricStageForm</name>
    <message>
        <source>Offset </source>
        <translation>Versatz </translation>
    </message>
    <message>
        <source>Lyric Stage</source>
        <translation>Liedtext-Bühne</translation>
    </message>
    <message>
        <source>%1 lines</source>
        <translation>%1 Zeilen</translation>
    </message>
    <message>
        <source>On the lyric window&apos;s screen</source>
        <translation>Auf dem Bildschirm des Liedtextfensters</translation>
    </message>
    <message>
        <source>On screen %1 (%2, %3 x %4)</source>
        <translation>Auf Bildschirm %1 (%2, %3 x %4)</translation>
    </message>
    <message>
        <source>On screen %1 (not connected)</source>
        <translation>Auf Bildschirm %1 (nicht angeschlossen)</translation>
    </message>
    <message>
        <source>Background colour...</source>
        <translation>Hintergrundfarbe...</translation>
    </message>
    <message>
        <source>Text colour...</source>
        <translation>Textfarbe...</translation>
    </message>
    <message>
        <source>Sung colour...</source>
        <translation>Farbe des Gesungenen...</translation>
    </message>
    <message>
        <source>Second voice colour...</source>
        <translation>Farbe der zweiten Stimme...</translation>
    </message>
    <message>
        <source>Default colours</source>
        <translation>Standardfarben</translation>
    </message>
    <message>
        <source>Outlined letters</source>
        <translation>Umrandete Buchstaben</translation>
    </message>
    <message>
        <source>Pitch lane</source>
        <translation>Tonhöhenspur</translation>
    </message>
    <message>
        <source>Offset back to 0 ms (now %1)	+ -</source>
        <translation>Versatz zurück auf 0 ms (jetzt %1)	+ -</translation>
    </message>
    <message>
        <source>Guide melody	G</source>
        <translation>Führungsmelodie	G</translation>
    </message>
    <message>
        <source>Close	Esc</source>
        <translation>Schließen	Esc</translation>
    </message>
</context>
<context>
    <name>vendrel::TMidiForm</name>
    <message>
        <source>This player&apos;s volume</source>
        <translation>Die Lautstärke dieses Players</translation>
    </message>
    <message>
        <source>The system&apos;s volume</source>
        <translation>Die Lautstärke des Systems</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Lautstärke</translation>
    </message>
    <message>
        <source>, F5</source>
        <translation>, F5</translation>
    </message>
    <message>
        <source>Vendrel player</source>
        <translation>Vendrel-Player</translation>
    </message>
    <message>
        <source>Load</source>
        <translation>Laden</translation>
    </message>
    <message>
        <source>Load a song, F9; right click: the recent songs</source>
        <translation>Ein Lied laden, F9; Rechtsklick: die zuletzt gespielten Lieder</translation>
    </message>
    <message>
        <source>Cycle</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>Play the song, or its A-B loop, again and again, F3</source>
        <translation>Das Lied oder seine A-B-Schleife immer wieder spielen, F3</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Stop and go back to the song&apos;s start</source>
        <translation>Anhalten und zum Anfang des Liedes gehen</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Stop the song</source>
        <translation>Das Lied anhalten</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Pause, Space while playing</source>
        <translation>Pause, Leertaste beim Spielen</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Start, Space</source>
        <translation>Start, Leertaste</translation>
    </message>
    <message>
        <source>Lyric</source>
        <translation>Liedtext</translation>
    </message>
    <message>
        <source>Show the lyric window, F6</source>
        <translation>Das Liedtextfenster zeigen, F6</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Stumm</translation>
    </message>
    <message>
        <source>Show the channel mute window, F7</source>
        <translation>Das Fenster der stummen Kanäle zeigen, F7</translation>
    </message>
    <message>
        <source>Midi Set</source>
        <translation>Midi Set</translation>
    </message>
    <message>
        <source>Choose the output device and the synthesizer&apos;s sound</source>
        <translation>Das Ausgabegerät und den Klang des Synthesizers wählen</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Save the settings and quit, F10</source>
        <translation>Die Einstellungen speichern und beenden, F10</translation>
    </message>
    <message>
        <source>Transposer</source>
        <translation>Transponieren</translation>
    </message>
    <message>
        <source>Transpose by semitones, F1</source>
        <translation>Um Halbtöne transponieren, F1</translation>
    </message>
    <message>
        <source>Tempo</source>
        <translation>Tempo</translation>
    </message>
    <message>
        <source>Tempo in percent of the song&apos;s own, F2; digits type it</source>
        <translation>Tempo in Prozent des eigenen Tempos des Liedes, F2; Ziffern tippen es ein</translation>
    </message>
    <message>
        <source>Type the tempo in percent, Enter takes it, Escape leaves it</source>
        <translation>Das Tempo in Prozent tippen, Eingabe übernimmt es, Escape verwirft es</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Bar, beat and tick; a click steps back or forward, Ctrl+click sets the A-B loop</source>
        <translation>Takt, Schlag und Tick; ein Klick geht zurück oder vor, Strg+Klick setzt die A-B-Schleife</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Time played</source>
        <translation>Gespielte Zeit</translation>
    </message>
    <message>
        <source>Bars</source>
        <translation>Takte</translation>
    </message>
    <message>
        <source>The song&apos;s number of bars</source>
        <translation>Die Zahl der Takte des Liedes</translation>
    </message>
    <message>
        <source>Length</source>
        <translation>Länge</translation>
    </message>
    <message>
        <source>The song&apos;s length</source>
        <translation>Die Länge des Liedes</translation>
    </message>
    <message>
        <source>Original tempo</source>
        <translation>Originaltempo</translation>
    </message>
    <message>
        <source>The song&apos;s own tempo</source>
        <translation>Das eigene Tempo des Liedes</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>The song&apos;s title</source>
        <translation>Der Titel des Liedes</translation>
    </message>
    <message>
        <source>Quit without saving</source>
        <translation>Ohne Speichern beenden</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Practice</source>
        <translation>Üben</translation>
    </message>
    <message>
        <source>Midifiles, Karaokefiles</source>
        <translation>Midi-Dateien, Karaoke-Dateien</translation>
    </message>
    <message>
        <source>Org:</source>
        <translation>Orig:</translation>
    </message>
    <message>
        <source>starting...</source>
        <translation>startet ...</translation>
    </message>
    <message>
        <source>No recent files</source>
        <translation>Keine zuletzt gespielten Lieder</translation>
    </message>
    <message>
        <source>Song queue	F12</source>
        <translation>Warteschlange	F12</translation>
    </message>
    <message>
        <source>Melody channel</source>
        <translation>Melodiekanal</translation>
    </message>
    <message>
        <source>As found (channel %1)</source>
        <translation>Wie gefunden (Kanal %1)</translation>
    </message>
    <message>
        <source>As found (none)</source>
        <translation>Wie gefunden (keiner)</translation>
    </message>
    <message>
        <source>Channel %1</source>
        <translation>Kanal %1</translation>
    </message>
    <message>
        <source>Guide melody (channel %1)	G</source>
        <translation>Führungsmelodie (Kanal %1)	G</translation>
    </message>
    <message>
        <source>Guide melody on</source>
        <translation>Führungsmelodie an</translation>
    </message>
    <message>
        <source>Guide melody off</source>
        <translation>Führungsmelodie aus</translation>
    </message>
    <message>
        <source>Midi Player</source>
        <translation>Midi Player</translation>
    </message>
    <message>
        <source>Load</source>
        <comment>strip label</comment>
        <translation>Laden</translation>
    </message>
    <message>
        <source>Cycle</source>
        <comment>strip label</comment>
        <translation>Wdh.</translation>
    </message>
    <message>
        <source>Back</source>
        <comment>strip label</comment>
        <translation>Zur.</translation>
    </message>
    <message>
        <source>Stop</source>
        <comment>strip label</comment>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Pause</source>
        <comment>strip label</comment>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Start</source>
        <comment>strip label</comment>
        <translation>Start</translation>
    </message>
    <message>
        <source>Lyric</source>
        <comment>strip label</comment>
        <translation>Text</translation>
    </message>
    <message>
        <source>Mute</source>
        <comment>strip label</comment>
        <translation>Kanal</translation>
    </message>
    <message>
        <source>Volume</source>
        <comment>strip label</comment>
        <translation>Lautst.</translation>
    </message>
    <message>
        <source>Trans-</source>
        <comment>strip label</comment>
        <translation>Ton-</translation>
    </message>
    <message>
        <source>poser</source>
        <comment>strip label</comment>
        <translation>höhe</translation>
    </message>
    <message>
        <source>Tempo</source>
        <comment>strip label</comment>
        <translation>Tempo</translation>
    </message>
    <message>
        <source>Bars:</source>
        <comment>strip label</comment>
        <translation>Takte:</translation>
    </message>
    <message>
        <source>Time:</source>
        <comment>strip label</comment>
        <translation>Zeit:</translation>
    </message>
    <message>
        <source>Midi-Title</source>
        <translation>Midi-Titel</translation>
    </message>
    <message>
        <source>Set A at bar %1	Home</source>
        <translation>A auf Takt %1 setzen	Pos1</translation>
    </message>
    <message>
        <source>Set B at bar %1	End</source>
        <translation>B auf Takt %1 setzen	Ende</translation>
    </message>
    <message>
        <source>Clear A-B	Del</source>
        <translation>A-B löschen	Entf</translation>
    </message>
    <message>
        <source>Song&apos;s own tempo, key and channels	Backspace</source>
        <translation>Tempo, Tonart und Kanäle des Liedes	Rücktaste</translation>
    </message>
    <message>
        <source> (Cycle off)</source>
        <translation> (Wiederholen aus)</translation>
    </message>
    <message>
        <source>guide off</source>
        <translation>Führung aus</translation>
    </message>
    <message>
        <source>kept</source>
        <translation>gemerkt</translation>
    </message>
    <message>
        <source>Tempo %1 %, transposition %2, %3 channel(s) muted%4
Home/End: A/B at the current bar, Del: clear A-B, Backspace: the song&apos;s own values</source>
        <translation>Tempo %1 %, Transposition %2, %3 Kanal/Kanäle stumm%4
Pos1/Ende: A/B am aktuellen Takt, Entf: A-B löschen, Rücktaste: die eigenen Werte des Liedes</translation>
    </message>
    <message>
        <source> (kept from the last time)</source>
        <translation> (vom letzten Mal gemerkt)</translation>
    </message>
    <message>
        <source>New best: %1</source>
        <translation>Neuer Bestwert: %1</translation>
    </message>
    <message>
        <source>New best for %1: %2</source>
        <translation>Neuer Bestwert für %1: %2</translation>
    </message>
</context>
<context>
    <name>vendrel::TQueueForm</name>
    <message>
        <source>Add...</source>
        <translation>Hinzufügen...</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Hoch</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>Runter</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Spielen</translation>
    </message>
    <message>
        <source>Queue (plays after the current song)</source>
        <translation>Warteschlange (spielt nach dem aktuellen Lied)</translation>
    </message>
    <message>
        <source>Recent files</source>
        <translation>Zuletzt gespielt</translation>
    </message>
    <message>
        <source>Song Library... (Ctrl+F8)</source>
        <translation>Liederbibliothek... (Strg+F8)</translation>
    </message>
    <message>
        <source>Rotation: each singer in turn, one song a round</source>
        <translation>Rotation: jeder Sänger der Reihe nach, ein Lied pro Runde</translation>
    </message>
    <message>
        <source>Approve</source>
        <translation>Zulassen</translation>
    </message>
    <message>
        <source>Decline</source>
        <translation>Ablehnen</translation>
    </message>
    <message>
        <source>Waiting: %1 — %2</source>
        <translation>Wartet: %1 — %2</translation>
    </message>
    <message>
        <source>Requests: </source>
        <translation>Wünsche: </translation>
    </message>
    <message>
        <source>Add songs</source>
        <translation>Lieder hinzufügen</translation>
    </message>
    <message>
        <source>Midifiles, Karaokefiles</source>
        <translation>Midi-Dateien, Karaoke-Dateien</translation>
    </message>
    <message>
        <source>Song Queue</source>
        <translation>Warteschlange</translation>
    </message>
</context>
<context>
    <name>vendrel::TRequestSetupBox</name>
    <message>
        <source>Karaoke requests from phones</source>
        <translation>Karaoke-Wünsche von Handys</translation>
    </message>
    <message>
        <source>On, port</source>
        <translation>An, Port</translation>
    </message>
    <message>
        <source>Request port</source>
        <translation>Port für Wünsche</translation>
    </message>
    <message>
        <source>Let in, no approval</source>
        <translation>Einlassen ohne Freigabe</translation>
    </message>
    <message>
        <source>Countdown before a singer&apos;s song</source>
        <translation>Countdown vor dem Lied eines Sängers</translation>
    </message>
    <message>
        <source>Seconds the stage counts down before a singer&apos;s song (Space: at once)</source>
        <translation>Sekunden, die die Bühne vor dem Lied eines Sängers herunterzählt (Leertaste: sofort)</translation>
    </message>
    <message>
        <source>Host password</source>
        <translation>Passwort des Gastgebers</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>Gastgeber</translation>
    </message>
    <message>
        <source>set; type a new one</source>
        <translation>gesetzt; ein neues eintippen</translation>
    </message>
    <message>
        <source>none; type one</source>
        <translation>keins; eins eintippen</translation>
    </message>
</context>
<context>
    <name>vendrel::TSetupDialog</name>
    <message>
        <source>MidiOutput</source>
        <translation>Midi-Ausgabe</translation>
    </message>
    <message>
        <source>Start Color</source>
        <translation>Start- farbe</translation>
    </message>
    <message>
        <source>End Color</source>
        <translation>End- farbe</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Auto-  Start</source>
        <translation>Auto-  Start</translation>
    </message>
    <message>
        <source>Lyric Setup</source>
        <translation>Liedtext</translation>
    </message>
    <message>
        <source>Auto-  Show</source>
        <translation>Auto-  zeigen</translation>
    </message>
    <message>
        <source>LyricFont</source>
        <translation>Schrift</translation>
    </message>
    <message>
        <source>Sound Setup</source>
        <translation>Klang</translation>
    </message>
    <message>
        <source>SoundFont</source>
        <translation>SoundFont</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>System</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>Gain</source>
        <translation>Pegel</translation>
    </message>
    <message>
        <source>Reverb</source>
        <translation>Hall</translation>
    </message>
    <message>
        <source>Chorus</source>
        <translation>Chorus</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Lautst.</translation>
    </message>
    <message>
        <source>whole system</source>
        <translation>ganzes System</translation>
    </message>
    <message>
        <source>this player only</source>
        <translation>nur dieser Player</translation>
    </message>
    <message>
        <source>What the volume box (F5) and the desktop&apos;s player volume drive:
the system&apos;s master volume, or this player&apos;s sound alone</source>
        <translation>Was das Lautstärkefeld (F5) und die Player-Lautstärke des Desktops steuern:
die Gesamtlautstärke des Systems oder nur den Klang dieses Players</translation>
    </message>
    <message>
        <source>System GM SoundFont</source>
        <translation>System-GM-SoundFont</translation>
    </message>
    <message>
        <source> Size = </source>
        <translation> Größe = </translation>
    </message>
    <message>
        <source>Space : Toggle Start / Pause</source>
        <translation>Leertaste : Start / Pause</translation>
    </message>
    <message>
        <source>F1  Transposer</source>
        <translation>F1  Transponieren</translation>
    </message>
    <message>
        <source>F2  Tempo</source>
        <translation>F2  Tempo</translation>
    </message>
    <message>
        <source>F3  Toggle Cycle / not Cycle</source>
        <translation>F3  Wiederholen an / aus</translation>
    </message>
    <message>
        <source>F4  Toggle Mute all Channels but</source>
        <translation>F4  Alle Kanäle außer Kanal 10</translation>
    </message>
    <message>
        <source>    not CH 10 / Unmute all channels</source>
        <translation>    stumm / alle wieder an</translation>
    </message>
    <message>
        <source>F5  Volume</source>
        <translation>F5  Lautstärke</translation>
    </message>
    <message>
        <source>F6  open lyric window</source>
        <translation>F6  Liedtextfenster öffnen</translation>
    </message>
    <message>
        <source>F7  open mute window</source>
        <translation>F7  Stummfenster öffnen</translation>
    </message>
    <message>
        <source>F8  Toggle mute all channels /</source>
        <translation>F8  Alle Kanäle stumm /</translation>
    </message>
    <message>
        <source>    Unmute all channels</source>
        <translation>    alle wieder an</translation>
    </message>
    <message>
        <source>    Ctrl+F8  song library</source>
        <translation>    Strg+F8  Liederbibliothek</translation>
    </message>
    <message>
        <source>F9  load file</source>
        <translation>F9  Datei laden</translation>
    </message>
    <message>
        <source>F10 quit program</source>
        <translation>F10 Programm beenden</translation>
    </message>
    <message>
        <source>F11 lyric stage (full screen)</source>
        <translation>F11 Liedtext-Bühne (Vollbild)</translation>
    </message>
    <message>
        <source>F12 song queue</source>
        <translation>F12 Warteschlange</translation>
    </message>
    <message>
        <source>Page Down  next song</source>
        <translation>Bild ab    nächstes Lied</translation>
    </message>
    <message>
        <source>Page Up    previous song</source>
        <translation>Bild auf   voriges Lied</translation>
    </message>
    <message>
        <source>Home       loop start (A) here</source>
        <translation>Pos1       Schleifenanfang (A) hier</translation>
    </message>
    <message>
        <source>End        loop end (B) here</source>
        <translation>Ende       Schleifenende (B) hier</translation>
    </message>
    <message>
        <source>Del        no loop</source>
        <translation>Entf       keine Schleife</translation>
    </message>
    <message>
        <source>Backspace  the song&apos;s own values</source>
        <translation>Rücktaste  die Werte des Liedes</translation>
    </message>
    <message>
        <source>Ctrl+click on the position:</source>
        <translation>Strg+Klick auf die Position:</translation>
    </message>
    <message>
        <source>           the A-B loop menu</source>
        <translation>           das Menü der A-B-Schleife</translation>
    </message>
    <message>
        <source>These keys work in every</source>
        <translation>Diese Tasten wirken in jedem</translation>
    </message>
    <message>
        <source>window of the player.</source>
        <translation>Fenster des Players.</translation>
    </message>
    <message>
        <source>A   Focus on midi player</source>
        <translation>A   Fokus auf den Midi Player</translation>
    </message>
    <message>
        <source>B   Focus on mute window</source>
        <translation>B   Fokus auf das Stummfenster</translation>
    </message>
    <message>
        <source>C   Focus on lyric window</source>
        <translation>C   Fokus auf das Liedtextfenster</translation>
    </message>
    <message>
        <source>Lyric stage: + and - move the</source>
        <translation>Liedtext-Bühne: + und - zeigen</translation>
    </message>
    <message>
        <source>display later or earlier;</source>
        <translation>später oder früher an;</translation>
    </message>
    <message>
        <source>Esc or F11 close it.</source>
        <translation>Esc oder F11 schließt sie.</translation>
    </message>
    <message>
        <source>Microphone</source>
        <translation>Mikrofon</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source> (output&apos;s sound)</source>
        <translation> (Klang der Ausgabe)</translation>
    </message>
    <message>
        <source> (not connected)</source>
        <translation> (nicht angeschlossen)</translation>
    </message>
    <message>
        <source>Color...</source>
        <translation>Farbe...</translation>
    </message>
    <message>
        <source>SoundFonts</source>
        <translation>SoundFonts</translation>
    </message>
    <message>
        <source>All files</source>
        <translation>Alle Dateien</translation>
    </message>
</context>
<context>
    <name>vendrel::TShowLyricForm</name>
    <message>
        <source>Lyric</source>
        <translation>Liedtext</translation>
    </message>
    <message>
        <source>Chord: </source>
        <translation>Akkord: </translation>
    </message>
    <message>
        <source>Lyric Stage	F11</source>
        <translation>Liedtext-Bühne	F11</translation>
    </message>
    <message>
        <source>Mark the next syllable</source>
        <translation>Die nächste Silbe markieren</translation>
    </message>
    <message>
        <source>Automatic: %1</source>
        <translation>Automatisch: %1</translation>
    </message>
</context>
<context>
    <name>vendrel::TStageBoard</name>
    <message>
        <source>Next: %1</source>
        <translation>Als Nächstes: %1</translation>
    </message>
    <message>
        <source>Next: %1 - %2</source>
        <translation>Als Nächstes: %1 - %2</translation>
    </message>
    <message>
        <source>starts in %1 s (Space: now)</source>
        <translation>beginnt in %1 s (Leertaste: sofort)</translation>
    </message>
    <message>
        <source>starting</source>
        <translation>beginnt</translation>
    </message>
    <message>
        <source>Room %1
%2</source>
        <translation>Raum %1
%2</translation>
    </message>
    <message>
        <source>Next: %1 - %2 (best %3)</source>
        <translation>Als Nächstes: %1 - %2 (Bestwert %3)</translation>
    </message>
</context>
<context>
    <name>vendrel::TStageLane</name>
    <message>
        <source>Score %1</source>
        <translation>Punkte %1</translation>
    </message>
</context>
<context>
    <name>vendrel::TTrackEditSolo</name>
    <message>
        <source>Channel mute window</source>
        <translation>Fenster der stummen Kanäle</translation>
    </message>
    <message>
        <source>Mute channel %1</source>
        <translation>Kanal %1 stumm</translation>
    </message>
    <message>
        <source>Ticked: channel %1 is not heard</source>
        <translation>Angekreuzt: Kanal %1 ist nicht zu hören</translation>
    </message>
    <message>
        <source>Solo channel %1</source>
        <translation>Kanal %1 solo</translation>
    </message>
    <message>
        <source>Hear channel %1 alone; again: the mutes from before</source>
        <translation>Kanal %1 allein hören; noch einmal: die stummen Kanäle von vorher</translation>
    </message>
    <message>
        <source>Channel %1 activity</source>
        <translation>Aktivität von Kanal %1</translation>
    </message>
    <message>
        <source>Lights up when channel %1 starts a note</source>
        <translation>Leuchtet auf, wenn Kanal %1 eine Note beginnt</translation>
    </message>
    <message>
        <source>Channel %1 instrument</source>
        <translation>Instrument von Kanal %1</translation>
    </message>
    <message>
        <source>The instrument channel %1 plays</source>
        <translation>Das Instrument, das Kanal %1 spielt</translation>
    </message>
    <message>
        <source>Mute all channels</source>
        <translation>Alle Kanäle stumm</translation>
    </message>
    <message>
        <source>Mute all channels, F4</source>
        <translation>Alle Kanäle stumm, F4</translation>
    </message>
    <message>
        <source>Mute all channels but channel 10</source>
        <translation>Alle Kanäle außer Kanal 10 stumm</translation>
    </message>
    <message>
        <source>Mute every channel but the drums, F8; F8 again unmutes all</source>
        <translation>Alle Kanäle außer dem Schlagzeug stumm, F8; F8 noch einmal schaltet alle wieder ein</translation>
    </message>
    <message>
        <source>Unmute all channels</source>
        <translation>Alle Kanäle wieder einschalten</translation>
    </message>
    <message>
        <source>%1 (program %2)</source>
        <translation>%1 (Programm %2)</translation>
    </message>
    <message>
        <source>TrackEditSolo</source>
        <translation>Stumme Kanäle</translation>
    </message>
    <message>
        <source>Channels 1..16</source>
        <translation>Kanäle 1..16</translation>
    </message>
    <message>
        <source>Ch%1</source>
        <translation>K%1</translation>
    </message>
    <message>
        <source>Mute all Channels</source>
        <translation>Alle Kanäle stumm</translation>
    </message>
    <message>
        <source>Mute all Channels but not Channel 10</source>
        <translation>Alle Kanäle stumm außer Kanal 10</translation>
    </message>
    <message>
        <source>Unmute all Channels</source>
        <translation>Alle Kanäle wieder an</translation>
    </message>
</context>
<context>
    <name>vendrel::TVendrelApplication</name>
    <message>
        <source>Unknown error</source>
        <translation>Unbekannter Fehler</translation>
    </message>
</context>
</TS>
