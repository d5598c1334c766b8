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
</context>
<context>
    <name>vendrel::TVendrelApplication</name>
    <message>
        <source>Unknown error</source>
        <translation>Unbekannter Fehler</translation>
    </message>
</context>
</TS>
