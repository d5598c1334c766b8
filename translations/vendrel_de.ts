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
</TS>