<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>ClipEditExport</name>
    <message>
        <source>about %1 min left</source>
        <translation>noch etwa %1 min</translation>
    </message>
    <message>
        <source>%1 s left</source>
        <translation>noch %1 s</translation>
    </message>
    <message>
        <source>segment %1 of %2</source>
        <translation>Segment %1 von %2</translation>
    </message>
    <message>
        <source>written: %1</source>
        <translation>geschrieben: %1</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>The segments are joined into one file.</source>
        <translation>Die Segmente werden zu einer Datei zusammengefügt.</translation>
    </message>
    <message>
        <source>Each segment becomes a file of its own.</source>
        <translation>Jedes Segment wird zu einer eigenen Datei.</translation>
    </message>
    <message>
        <source>Browse…</source>
        <translation>Durchsuchen…</translation>
    </message>
    <message>
        <source>Export to</source>
        <translation>Exportieren nach</translation>
    </message>
    <message>
        <source>Folder:</source>
        <translation>Ordner:</translation>
    </message>
    <message>
        <source>Keyframe (lossless, fastest)</source>
        <translation>Schlüsselbild (verlustfrei, am schnellsten)</translation>
    </message>
    <message>
        <source>Exact (every frame, re-encoded)</source>
        <translation>Exakt (jedes Bild, neu kodiert)</translation>
    </message>
    <message>
        <source>Smart (exact, re-encodes only at the cuts)</source>
        <translation>Smart (exakt, kodiert nur an den Schnitten neu)</translation>
    </message>
    <message>
        <source>Mode:</source>
        <translation>Modus:</translation>
    </message>
    <message>
        <source>Exporting…</source>
        <translation>Exportiere…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Writing segment %1 of %2…</source>
        <translation>Schreibe Segment %1 von %2…</translation>
    </message>
    <message>
        <source>Files written:</source>
        <translation>Geschriebene Dateien:</translation>
    </message>
</context>
<context>
    <name>ClipEditHost</name>
    <message>
        <source>Test pattern</source>
        <translation>Testbild</translation>
    </message>
    <message>
        <source>The player could not be created.</source>
        <translation>Der Player konnte nicht erstellt werden.</translation>
    </message>
    <message>
        <source>The segment file &quot;%1&quot; cannot be read: %2</source>
        <translation>Die Segmentdatei „%1“ kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>The segment file &quot;%1&quot; is not valid: %2</source>
        <translation>Die Segmentdatei „%1“ ist ungültig: %2</translation>
    </message>
    <message>
        <source>The result cannot be written to &quot;%1&quot;: %2</source>
        <translation>Das Ergebnis kann nicht in „%1“ geschrieben werden: %2</translation>
    </message>
    <message>
        <source>The screenshot cannot be written to &quot;%1&quot;.</source>
        <translation>Das Bildschirmfoto kann nicht in „%1“ geschrieben werden.</translation>
    </message>
    <message>
        <source>&amp;Segments</source>
        <translation>&amp;Segmente</translation>
    </message>
    <message>
        <source>&amp;Import List...</source>
        <translation>Liste &amp;importieren...</translation>
    </message>
    <message>
        <source>&amp;Export List...</source>
        <translation>Liste &amp;exportieren...</translation>
    </message>
    <message>
        <source>Segment lists (%1)</source>
        <translation>Segmentlisten (%1)</translation>
    </message>
    <message>
        <source>Import Segment List</source>
        <translation>Segmentliste importieren</translation>
    </message>
    <message>
        <source>Nothing was imported from &quot;%1&quot;:
%2</source>
        <translation>Aus „%1“ wurde nichts importiert:
%2</translation>
    </message>
    <message>
        <source>Export Segment List</source>
        <translation>Segmentliste exportieren</translation>
    </message>
    <message>
        <source>The list cannot be written to &quot;%1&quot;:
%2</source>
        <translation>Die Liste kann nicht in „%1“ geschrieben werden:
%2</translation>
    </message>
    <message>
        <source>&quot;%1&quot; has mistakes:
%2

Segments without a mistake: %3. Import them?</source>
        <translation>„%1“ enthält Fehler:
%2

Segmente ohne Fehler: %3. Importieren?</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Rückgängig</translation>
    </message>
    <message>
        <source>&amp;Undo %1</source>
        <translation>&amp;Rückgängig: %1</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>&amp;Wiederherstellen</translation>
    </message>
    <message>
        <source>&amp;Redo %1</source>
        <translation>&amp;Wiederherstellen: %1</translation>
    </message>
    <message>
        <source>--export-mode takes keyframe, exact or smart.</source>
        <translation>--export-mode erwartet keyframe, exact oder smart.</translation>
    </message>
    <message>
        <source>Clip editor</source>
        <translation>Clip-Editor</translation>
    </message>
    <message>
        <source>Edits cannot be kept for recovery in &quot;%1&quot;.</source>
        <translation>Änderungen können nicht zur Wiederherstellung in „%1“ aufbewahrt werden.</translation>
    </message>
    <message>
        <source>Snap to &amp;Keyframes</source>
        <translation>An &amp;Schlüsselbilder ausrichten</translation>
    </message>
</context>
<context>
    <name>ZuAccessible</name>
    <message>
        <source>minus %1</source>
        <translation>minus %1</translation>
    </message>
    <message>
        <source>%1 hour</source>
        <translation>%1 Stunde</translation>
    </message>
    <message>
        <source>%1 hours</source>
        <translation>%1 Stunden</translation>
    </message>
    <message>
        <source>%1 minute</source>
        <translation>%1 Minute</translation>
    </message>
    <message>
        <source>%1 minutes</source>
        <translation>%1 Minuten</translation>
    </message>
    <message>
        <source>%1.%2 seconds</source>
        <translation>%1,%2 Sekunden</translation>
    </message>
    <message>
        <source>%1 second</source>
        <translation>%1 Sekunde</translation>
    </message>
    <message>
        <source>%1 seconds</source>
        <translation>%1 Sekunden</translation>
    </message>
    <message>
        <source>Segment %1, start %2, end %3, duration %4</source>
        <translation>Segment %1, Anfang %2, Ende %3, Dauer %4</translation>
    </message>
    <message>
        <source>A segment of the output, in list order. Its start and end editors follow.</source>
        <translation>Ein Segment der Ausgabe, in der Reihenfolge der Liste. Es folgen seine Felder für Anfang und Ende.</translation>
    </message>
    <message>
        <source>Segments</source>
        <translation>Segmente</translation>
    </message>
    <message>
        <source>%1, segment %2</source>
        <translation>%1, Segment %2</translation>
    </message>
    <message>
        <source>hours</source>
        <translation>Stunden</translation>
    </message>
    <message>
        <source>minutes</source>
        <translation>Minuten</translation>
    </message>
    <message>
        <source>seconds</source>
        <translation>Sekunden</translation>
    </message>
    <message>
        <source>milliseconds</source>
        <translation>Millisekunden</translation>
    </message>
    <message>
        <source>Fields: %1.</source>
        <translation>Felder: %1.</translation>
    </message>
    <message>
        <source>Editing the %1.</source>
        <translation>Bearbeitet werden die %1.</translation>
    </message>
    <message>
        <source>Up and Down change the field, Left and Right choose another one.</source>
        <translation>Pfeil nach oben und unten ändern das Feld, links und rechts wählen ein anderes.</translation>
    </message>
    <message>
        <source>Thumbnail of segment %1</source>
        <translation>Vorschaubild von Segment %1</translation>
    </message>
    <message>
        <source>The first picture of %1</source>
        <translation>Das erste Bild von %1</translation>
    </message>
    <message>
        <source>Segment start</source>
        <translation>Segmentanfang</translation>
    </message>
    <message>
        <source>Segment end</source>
        <translation>Segmentende</translation>
    </message>
    <message>
        <source>Where the current segment starts on the timeline</source>
        <translation>Wo das aktuelle Segment auf der Zeitleiste beginnt</translation>
    </message>
    <message>
        <source>Where the current segment ends on the timeline</source>
        <translation>Wo das aktuelle Segment auf der Zeitleiste endet</translation>
    </message>
    <message>
        <source>Timeline</source>
        <translation>Zeitleiste</translation>
    </message>
    <message>
        <source>Span of the segment</source>
        <translation>Bereich des Segments</translation>
    </message>
    <message>
        <source>from %1 to %2</source>
        <translation>von %1 bis %2</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
    <message>
        <source>Where the segment lies in the source</source>
        <translation>Wo das Segment in der Quelle liegt</translation>
    </message>
    <message>
        <source>Up and Down choose a segment.</source>
        <translation>Pfeil nach oben und unten wählen ein Segment.</translation>
    </message>
    <message>
        <source>The playback position. Left and Right move it by a second, Page Up and Page Down by ten, Home and End go to the ends.</source>
        <translation>Die Wiedergabeposition. Links und rechts verschieben sie um eine Sekunde, Bild auf und Bild ab um zehn, Pos1 und Ende springen an die Enden.</translation>
    </message>
</context>
<context>
    <name>ZuClipDialog</name>
    <message>
        <source>Start:</source>
        <translation>Anfang:</translation>
    </message>
    <message>
        <source>End:</source>
        <translation>Ende:</translation>
    </message>
    <message>
        <source>New Clip</source>
        <translation>Neuer Clip</translation>
    </message>
    <message>
        <source>Delete Clip</source>
        <translation>Clip löschen</translation>
    </message>
    <message>
        <source>Move Up</source>
        <translation>Nach oben</translation>
    </message>
    <message>
        <source>Move Down</source>
        <translation>Nach unten</translation>
    </message>
    <message>
        <source>Output segments as a whole one</source>
        <translation>Segmente zu einer Datei zusammenfügen</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Übernehmen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>The task has already begun. Applying changes will stop the conversion. Do you want to continue?</source>
        <translation>Die Aufgabe wurde bereits gestartet. Wenn Sie die Änderungen übernehmen, wird die Konvertierung abgebrochen. Möchten Sie fortfahren?</translation>
    </message>
    <message>
        <source>Clip</source>
        <translation>Clip</translation>
    </message>
    <message>
        <source>Do you want to save the changes?</source>
        <translation>Möchten Sie die Änderungen speichern?</translation>
    </message>
    <message>
        <source>The system detected that the item is being edited in other location. Do you want to reload?</source>
        <translation>Das System hat festgestellt, dass dieses Element an anderer Stelle bearbeitet wird. Möchten Sie es neu laden?</translation>
    </message>
    <message>
        <source>Show Basic Mode</source>
        <translation>Zum einfachen Modus wechseln</translation>
    </message>
    <message>
        <source>Show Advanced Mode</source>
        <translation>Zum erweiterten Modus wechseln</translation>
    </message>
    <message>
        <source>%1 segments (Total)</source>
        <translation>%1 Segmente (gesamt)</translation>
    </message>
    <message>
        <source>Clip(s)</source>
        <translation>Clip(s)</translation>
    </message>
    <message>
        <source>Total Duration</source>
        <translation>Gesamtdauer</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <source>Start of the source</source>
        <translation>Anfang der Quelle</translation>
    </message>
    <message>
        <source>End of the source</source>
        <translation>Ende der Quelle</translation>
    </message>
    <message>
        <source>One second back</source>
        <translation>Eine Sekunde zurück</translation>
    </message>
    <message>
        <source>One second on</source>
        <translation>Eine Sekunde vor</translation>
    </message>
    <message>
        <source>Advanced Mode</source>
        <translation>Erweiterter Modus</translation>
    </message>
    <message>
        <source>Joins the segments into one output file instead of one file each</source>
        <translation>Fügt die Segmente zu einer Ausgabedatei zusammen statt je einer Datei</translation>
    </message>
    <message>
        <source>Hands the segments to the application</source>
        <translation>Übergibt die Segmente an die Anwendung</translation>
    </message>
    <message>
        <source>Closes the clip editor</source>
        <translation>Schließt den Clip-Editor</translation>
    </message>
    <message>
        <source>Length of the output</source>
        <translation>Länge der Ausgabe</translation>
    </message>
    <message>
        <source>Segments (%1: to the timeline and back)</source>
        <translation>Segmente (%1: zur Zeitleiste und zurück)</translation>
    </message>
    <message>
        <source>Up and Down choose a segment; %1 moves to the timeline and back.</source>
        <translation>Pfeil nach oben und unten wählen ein Segment; %1 wechselt zur Zeitleiste und zurück.</translation>
    </message>
    <message>
        <source>The playback position. %1 and %2 step a frame, %3 and %4 a second, %5 and %6 ten seconds, %7 and %8 go to the start and end of the source; %9 moves to the list and back.</source>
        <translation>Die Wiedergabeposition. %1 und %2 gehen ein Bild zurück und vor, %3 und %4 eine Sekunde, %5 und %6 zehn Sekunden, %7 und %8 springen an Anfang und Ende der Quelle; %9 wechselt zur Liste und zurück.</translation>
    </message>
    <message>
        <source>Set Start Point</source>
        <translation>Anfangspunkt setzen</translation>
    </message>
    <message>
        <source>Set End Point</source>
        <translation>Endpunkt setzen</translation>
    </message>
    <message>
        <source>Output as a Whole</source>
        <translation>Als ein Ganzes ausgeben</translation>
    </message>
    <message>
        <source>Output Separately</source>
        <translation>Einzeln ausgeben</translation>
    </message>
    <message>
        <source>Add Segment</source>
        <translation>Segment hinzufügen</translation>
    </message>
    <message>
        <source>Delete Segment</source>
        <translation>Segment löschen</translation>
    </message>
    <message>
        <source>Split Segment</source>
        <translation>Segment teilen</translation>
    </message>
    <message>
        <source>Reorder Segments</source>
        <translation>Segmente umordnen</translation>
    </message>
    <message>
        <source>Change Start</source>
        <translation>Anfang ändern</translation>
    </message>
    <message>
        <source>Change End</source>
        <translation>Ende ändern</translation>
    </message>
    <message>
        <source>Move Start</source>
        <translation>Anfang verschieben</translation>
    </message>
    <message>
        <source>Move End</source>
        <translation>Ende verschieben</translation>
    </message>
    <message>
        <source>The end was set to %1, where the source ends.</source>
        <translation>Das Ende wurde auf %1 gesetzt, wo die Quelle endet.</translation>
    </message>
    <message>
        <source>The end was set to %1: a segment lasts at least %2 s.</source>
        <translation>Das Ende wurde auf %1 gesetzt: Ein Segment dauert mindestens %2 s.</translation>
    </message>
    <message>
        <source>The start was set to %1: a segment lasts at least %2 s.</source>
        <translation>Der Anfang wurde auf %1 gesetzt: Ein Segment dauert mindestens %2 s.</translation>
    </message>
    <message>
        <source>There are %1 segments, but basic mode applies only the current one. Keep all of them?</source>
        <translation>Es gibt %1 Segmente, aber der einfache Modus übernimmt nur das aktuelle. Alle behalten?</translation>
    </message>
    <message>
        <source>Keeping all of them shows the list in advanced mode.</source>
        <translation>Wenn alle behalten werden, zeigt der erweiterte Modus die Liste.</translation>
    </message>
    <message>
        <source>Keep All</source>
        <translation>Alle behalten</translation>
    </message>
    <message>
        <source>Only the Current One</source>
        <translation>Nur das aktuelle</translation>
    </message>
    <message>
        <source>Edits to this item were not applied when the program last ended. Do you want to restore them?</source>
        <translation>Beim letzten Beenden des Programms wurden Änderungen an diesem Element nicht übernommen. Möchten Sie sie wiederherstellen?</translation>
    </message>
    <message>
        <source>The end stays at %1: the start lies less than %2 s before the end of the source.</source>
        <translation>Das Ende bleibt bei %1: Der Anfang liegt weniger als %2 s vor dem Ende der Quelle.</translation>
    </message>
</context>
<context>
    <name>ZuClipKeys</name>
    <message>
        <source>Ctrl</source>
        <translation>Strg</translation>
    </message>
    <message>
        <source>Alt</source>
        <translation>Alt</translation>
    </message>
    <message>
        <source>Shift</source>
        <translation>Umschalt</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Links</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Rechts</translation>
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
        <source>Home</source>
        <translation>Pos1</translation>
    </message>
    <message>
        <source>End</source>
        <translation>Ende</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Entf</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>Leertaste</translation>
    </message>
    <message>
        <source>Comma</source>
        <translation>Komma</translation>
    </message>
    <message>
        <source>Period</source>
        <translation>Punkt</translation>
    </message>
    <message>
        <source>Page Up</source>
        <translation>Bild auf</translation>
    </message>
    <message>
        <source>Page Down</source>
        <translation>Bild ab</translation>
    </message>
</context>
<context>
    <name>ZuClipSegmentWidget</name>
    <message>
        <source>Start:</source>
        <translation>Anfang:</translation>
    </message>
    <message>
        <source>End:</source>
        <translation>Ende:</translation>
    </message>
    <message>
        <source>Segment</source>
        <translation>Segment</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <source>overlaps %1</source>
        <translation>überlappt %1</translation>
    </message>
    <message>
        <source>This segment covers part of the source that another segment covers too: that part will be in the output more than once.</source>
        <translation>Dieses Segment deckt einen Teil der Quelle ab, den auch ein anderes Segment abdeckt: Dieser Teil kommt mehrfach in die Ausgabe.</translation>
    </message>
    <message>
        <source>not on a keyframe</source>
        <translation>nicht auf einem Schlüsselbild</translation>
    </message>
    <message>
        <source>The segment does not start on a keyframe: it cannot be cut there without encoding it again.</source>
        <translation>Das Segment beginnt nicht auf einem Schlüsselbild: Dort lässt es sich nur schneiden, wenn es neu kodiert wird.</translation>
    </message>
</context>
<context>
    <name>ZuExportJob</name>
    <message>
        <source>Segment %1 holds no picture or sound to write.</source>
        <translation>Segment %1 enthält weder Bild noch Ton zum Schreiben.</translation>
    </message>
    <message>
        <source>No source was given.</source>
        <translation>Es wurde keine Quelle angegeben.</translation>
    </message>
    <message>
        <source>The source &quot;%1&quot; does not exist.</source>
        <translation>Die Quelle „%1“ existiert nicht.</translation>
    </message>
    <message>
        <source>The source &quot;%1&quot; cannot be opened: %2</source>
        <translation>Die Quelle „%1“ kann nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>The source &quot;%1&quot; holds neither pictures nor sound.</source>
        <translation>Die Quelle „%1“ enthält weder Bild noch Ton.</translation>
    </message>
    <message>
        <source>There are no segments to export.</source>
        <translation>Es gibt keine Segmente zum Exportieren.</translation>
    </message>
    <message>
        <source>Segment %1 ends at %2, not after its start at %3.</source>
        <translation>Segment %1 endet bei %2, nicht nach seinem Anfang bei %3.</translation>
    </message>
    <message>
        <source>Segment %1 (%2 to %3) lies outside the source, which is %4 long.</source>
        <translation>Segment %1 (%2 bis %3) liegt außerhalb der Quelle, die %4 lang ist.</translation>
    </message>
    <message>
        <source>The output folder &quot;%1&quot; does not exist.</source>
        <translation>Der Zielordner „%1“ existiert nicht.</translation>
    </message>
    <message>
        <source>The output folder &quot;%1&quot; cannot be written to.</source>
        <translation>In den Zielordner „%1“ kann nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The name pattern &quot;%1&quot; must be a plain file name.</source>
        <translation>Das Namensmuster „%1“ muss ein einfacher Dateiname sein.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a container that can be written.</source>
        <translation>„%1“ ist kein Containerformat, das geschrieben werden kann.</translation>
    </message>
    <message>
        <source>No container can hold the streams of &quot;%1&quot;.</source>
        <translation>Kein Containerformat kann die Datenströme von „%1“ aufnehmen.</translation>
    </message>
    <message>
        <source>The container &quot;%1&quot; cannot hold the pictures of &quot;%2&quot;.</source>
        <translation>Das Containerformat „%1“ kann die Bilder von „%2“ nicht aufnehmen.</translation>
    </message>
    <message>
        <source>The export was cancelled.</source>
        <translation>Der Export wurde abgebrochen.</translation>
    </message>
    <message>
        <source>The source &quot;%1&quot; disappeared during the export.</source>
        <translation>Die Quelle „%1“ ist während des Exports verschwunden.</translation>
    </message>
    <message>
        <source>The source &quot;%1&quot; could not be read: %2</source>
        <translation>Die Quelle „%1“ konnte nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>There is no space left on the disk for &quot;%1&quot;.</source>
        <translation>Auf dem Datenträger ist kein Platz mehr für „%1“.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; could not be written: %2</source>
        <translation>„%1“ konnte nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>The output folder &quot;%1&quot; cannot be written to: %2</source>
        <translation>In den Zielordner „%1“ kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>&quot;%1&quot; appeared during the export and was left alone.</source>
        <translation>„%1“ ist während des Exports entstanden und wurde nicht angetastet.</translation>
    </message>
    <message>
        <source>The source &quot;%1&quot; cannot be searched.</source>
        <translation>In der Quelle „%1“ kann nicht gesprungen werden.</translation>
    </message>
    <message>
        <source>The pictures of &quot;%1&quot; cannot be decoded.</source>
        <translation>Die Bilder von „%1“ können nicht dekodiert werden.</translation>
    </message>
    <message>
        <source>No encoder is available for the pictures of &quot;%1&quot;.</source>
        <translation>Für die Bilder von „%1“ ist kein Encoder verfügbar.</translation>
    </message>
    <message>
        <source>The encoder for the pictures of &quot;%1&quot; cannot be started.</source>
        <translation>Der Encoder für die Bilder von „%1“ kann nicht gestartet werden.</translation>
    </message>
    <message>
        <source>The pictures could not be encoded.</source>
        <translation>Die Bilder konnten nicht kodiert werden.</translation>
    </message>
    <message>
        <source>The pictures could not be converted for the encoder.</source>
        <translation>Die Bilder konnten nicht für den Encoder umgewandelt werden.</translation>
    </message>
    <message>
        <source>Smart export works on H.264 pictures only; &quot;%1&quot; is exported frame-exact instead.</source>
        <translation>Der Smart-Export funktioniert nur mit H.264-Bildern; „%1“ wird stattdessen bildgenau exportiert.</translation>
    </message>
    <message>
        <source>Smart export needs the x264 encoder, which is not installed; &quot;%1&quot; is exported frame-exact instead.</source>
        <translation>Der Smart-Export braucht den x264-Encoder, der nicht installiert ist; „%1“ wird stattdessen bildgenau exportiert.</translation>
    </message>
    <message>
        <source>Smart export cannot match the picture format of &quot;%1&quot;; it is exported frame-exact instead.</source>
        <translation>Der Smart-Export kann das Bildformat von „%1“ nicht treffen; die Datei wird stattdessen bildgenau exportiert.</translation>
    </message>
</context>
<context>
    <name>ZuMediaPreviewWidget</name>
    <message>
        <source>%1 × %2, %3 frames per second</source>
        <translation>%1 × %2, %3 Bilder pro Sekunde</translation>
    </message>
    <message>
        <source>No picture</source>
        <translation>Kein Bild</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Wiedergabe</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Stummschalten</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Lautstärke</translation>
    </message>
    <message>
        <source>Show Remaining Time</source>
        <translation>Restzeit anzeigen</translation>
    </message>
    <message>
        <source>Fit to Window</source>
        <translation>An Fenster anpassen</translation>
    </message>
    <message>
        <source>The synthetic source &quot;%1&quot; has an invalid setting &quot;%2&quot;.</source>
        <translation>Die synthetische Quelle „%1“ enthält eine ungültige Einstellung „%2“.</translation>
    </message>
    <message>
        <source>No file name was given.</source>
        <translation>Es wurde kein Dateiname angegeben.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; does not exist.</source>
        <translation>Die Datei „%1“ existiert nicht.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a folder, not a media file.</source>
        <translation>„%1“ ist ein Ordner, keine Mediendatei.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is empty.</source>
        <translation>Die Datei „%1“ ist leer.</translation>
    </message>
    <message>
        <source>There is not enough memory to open &quot;%1&quot;.</source>
        <translation>Zum Öffnen von „%1“ ist nicht genügend Arbeitsspeicher vorhanden.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is damaged or incomplete.</source>
        <translation>Die Datei „%1“ ist beschädigt oder unvollständig.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is not a media file that can be played.</source>
        <translation>Die Datei „%1“ ist keine abspielbare Mediendatei.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is damaged: none of its pictures can be decoded.</source>
        <translation>Die Datei „%1“ ist beschädigt: keines ihrer Bilder lässt sich decodieren.</translation>
    </message>
    <message>
        <source>The video of &quot;%1&quot; is too large to be shown (%2 × %3 pixels).</source>
        <translation>Das Video von „%1“ ist zu groß für die Anzeige (%2 × %3 Pixel).</translation>
    </message>
    <message>
        <source>data in memory</source>
        <translation>Daten im Arbeitsspeicher</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; contains no video or audio stream.</source>
        <translation>Die Datei „%1“ enthält keinen Video- oder Audiostream.</translation>
    </message>
    <message>
        <source>The video of &quot;%1&quot; has no picture size.</source>
        <translation>Für das Video von „%1“ ist keine Bildgröße angegeben.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; cannot be read: permission denied.</source>
        <translation>Die Datei „%1“ kann nicht gelesen werden: Zugriff verweigert.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; cannot be read: the disk reported an error.</source>
        <translation>Die Datei „%1“ kann nicht gelesen werden: Der Datenträger hat einen Fehler gemeldet.</translation>
    </message>
    <message>
        <source>The video of &quot;%1&quot; is in a format that this player cannot decode.</source>
        <translation>Das Video von „%1“ liegt in einem Format vor, das dieser Player nicht decodieren kann.</translation>
    </message>
    <message>
        <source>The video of &quot;%1&quot; is damaged and cannot be decoded.</source>
        <translation>Das Video von „%1“ ist beschädigt und kann nicht decodiert werden.</translation>
    </message>
</context>
<context>
    <name>ZuSegmentList</name>
    <message>
        <source>line %1: %2 is too late; times go up to %3</source>
        <translation>Zeile %1: %2 ist zu spät; Zeiten reichen bis %3</translation>
    </message>
    <message>
        <source>line %1: end %2 is before start %3</source>
        <translation>Zeile %1: Ende %2 liegt vor Anfang %3</translation>
    </message>
    <message>
        <source>line %1: the segment is empty: it ends where it starts, at %2</source>
        <translation>Zeile %1: das Segment ist leer: es endet, wo es anfängt, bei %2</translation>
    </message>
    <message>
        <source>line %1: the segment from %2 to %3 is shorter than a second, the unit of this list</source>
        <translation>Zeile %1: das Segment von %2 bis %3 ist kürzer als eine Sekunde, die Einheit dieser Liste</translation>
    </message>
    <message>
        <source>line %1: end %2 is beyond the end of the source (%3)</source>
        <translation>Zeile %1: Ende %2 liegt hinter dem Ende der Quelle (%3)</translation>
    </message>
    <message>
        <source>line %1: start %2 is beyond the end of the source (%3)</source>
        <translation>Zeile %1: Anfang %2 liegt hinter dem Ende der Quelle (%3)</translation>
    </message>
    <message>
        <source>The list is in none of the known formats (%1).</source>
        <translation>Die Liste hat keines der bekannten Formate (%1).</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be read: %2</source>
        <translation>„%1“ kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>segment %1: the times %2 to %3 are not a segment</source>
        <translation>Segment %1: die Zeiten %2 bis %3 sind kein Segment</translation>
    </message>
    <message>
        <source>segment %1: the name holds a line break, which %2 cannot hold</source>
        <translation>Segment %1: der Name enthält einen Zeilenumbruch, den %2 nicht aufnehmen kann</translation>
    </message>
    <message>
        <source>Choose a format to write (%1).</source>
        <translation>Wählen Sie ein Format zum Schreiben (%1).</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be written: %2</source>
        <translation>„%1“ kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>JSON segment file</source>
        <translation>JSON-Segmentdatei</translation>
    </message>
    <message>
        <source>CSV</source>
        <translation>CSV</translation>
    </message>
    <message>
        <source>CMX 3600 EDL</source>
        <translation>CMX-3600-EDL</translation>
    </message>
    <message>
        <source>FFmetadata chapters</source>
        <translation>FFmetadata-Kapitel</translation>
    </message>
    <message>
        <source>chapter text</source>
        <translation>Kapiteltext</translation>
    </message>
    <message>
        <source>line %1: &quot;%2&quot; is not a timecode (hh:mm:ss:ff)</source>
        <translation>Zeile %1: „%2“ ist kein Timecode (hh:mm:ss:ff)</translation>
    </message>
    <message>
        <source>line %1: timecode %2 counts frame %3, but the source has %4 frames a second</source>
        <translation>Zeile %1: Timecode %2 zählt Bild %3, aber die Quelle hat %4 Bilder pro Sekunde</translation>
    </message>
    <message>
        <source>line %1: drop-frame timecode %2 needs 29.97 or 59.94 frames a second; the source has %3</source>
        <translation>Zeile %1: Drop-Frame-Timecode %2 braucht 29,97 oder 59,94 Bilder pro Sekunde; die Quelle hat %3</translation>
    </message>
    <message>
        <source>line %1: timecode %2 is skipped in drop-frame counting</source>
        <translation>Zeile %1: Timecode %2 wird bei der Drop-Frame-Zählung übersprungen</translation>
    </message>
    <message>
        <source>An EDL counts in frames, and the source&apos;s frame rate is not known.</source>
        <translation>Eine EDL zählt in Bildern, und die Bildrate der Quelle ist nicht bekannt.</translation>
    </message>
    <message>
        <source>line %1: an event needs its reel, track, transition and four timecodes (source in and out, record in and out)</source>
        <translation>Zeile %1: ein Ereignis braucht Band, Spur, Übergang und vier Timecodes (Quelle ein und aus, Aufnahme ein und aus)</translation>
    </message>
    <message>
        <source>The EDL holds no events.</source>
        <translation>Die EDL enthält keine Ereignisse.</translation>
    </message>
    <message>
        <source>Drop-frame timecode needs 29.97 or 59.94 frames a second; the source has %1.</source>
        <translation>Drop-Frame-Timecode braucht 29,97 oder 59,94 Bilder pro Sekunde; die Quelle hat %1.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; must be a whole number between %2 and %3</source>
        <translation>„%1“ muss eine ganze Zahl zwischen %2 und %3 sein</translation>
    </message>
    <message>
        <source>&quot;%1&quot; must be true or false</source>
        <translation>„%1“ muss true oder false sein</translation>
    </message>
    <message>
        <source>&quot;%1&quot; must be a string</source>
        <translation>„%1“ muss eine Zeichenkette sein</translation>
    </message>
    <message>
        <source>must be an object</source>
        <translation>muss ein Objekt sein</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is missing</source>
        <translation>„%1“ fehlt</translation>
    </message>
    <message>
        <source>not valid JSON at offset %1: %2</source>
        <translation>kein gültiges JSON an Position %1: %2</translation>
    </message>
    <message>
        <source>&quot;segments&quot; must be an array of segments</source>
        <translation>„segments“ muss eine Liste von Segmenten sein</translation>
    </message>
    <message>
        <source>segment %1: %2</source>
        <translation>Segment %1: %2</translation>
    </message>
    <message>
        <source>line %1: a quoted field is not closed</source>
        <translation>Zeile %1: ein Feld in Anführungszeichen wird nicht geschlossen</translation>
    </message>
    <message>
        <source>line %1: there is text after the closing quote of field %2</source>
        <translation>Zeile %1: nach dem schließenden Anführungszeichen von Feld %2 steht noch Text</translation>
    </message>
    <message>
        <source>line %1: the chapter has no %2</source>
        <translation>Zeile %1: das Kapitel hat kein %2</translation>
    </message>
    <message>
        <source>line %1: the chapter&apos;s times are beyond any source</source>
        <translation>Zeile %1: die Zeiten des Kapitels liegen jenseits jeder Quelle</translation>
    </message>
    <message>
        <source>line %1: there is a start but no end</source>
        <translation>Zeile %1: es gibt einen Anfang, aber kein Ende</translation>
    </message>
    <message>
        <source>line %1: %2 fields where start, end and an optional name were expected</source>
        <translation>Zeile %1: %2 Felder, wo Anfang, Ende und ein optionaler Name erwartet wurden</translation>
    </message>
    <message>
        <source>line %1: &quot;%2&quot; is not a time (write seconds such as 12.5 or hh:mm:ss.mmm)</source>
        <translation>Zeile %1: „%2“ ist keine Zeit (schreiben Sie Sekunden wie 12.5 oder hh:mm:ss.mmm)</translation>
    </message>
    <message>
        <source>The list holds no segments.</source>
        <translation>Die Liste enthält keine Segmente.</translation>
    </message>
    <message>
        <source>line %1: the line does not begin with a time (chapters look like &quot;1:23 Title&quot;)</source>
        <translation>Zeile %1: die Zeile beginnt nicht mit einer Zeit (Kapitel sehen aus wie „1:23 Titel“)</translation>
    </message>
    <message>
        <source>line %1: &quot;%2&quot; is not a time (write m:ss or h:mm:ss)</source>
        <translation>Zeile %1: „%2“ ist keine Zeit (schreiben Sie m:ss oder h:mm:ss)</translation>
    </message>
    <message>
        <source>line %1: %2 does not come after %3 on line %4</source>
        <translation>Zeile %1: %2 kommt nicht nach %3 in Zeile %4</translation>
    </message>
    <message>
        <source>The list holds no chapters.</source>
        <translation>Die Liste enthält keine Kapitel.</translation>
    </message>
    <message>
        <source>The last chapter ends at the end of the source, whose duration is not known.</source>
        <translation>Das letzte Kapitel endet am Ende der Quelle, deren Dauer nicht bekannt ist.</translation>
    </message>
    <message>
        <source>segment %1 starts at %2, not where segment %3 ends (%4): chapters follow each other without gaps</source>
        <translation>Segment %1 beginnt bei %2, nicht wo Segment %3 endet (%4): Kapitel folgen ohne Lücke aufeinander</translation>
    </message>
    <message>
        <source>segment %1 ends at %2, not at the end of the source (%3), where the last chapter ends</source>
        <translation>Segment %1 endet bei %2, nicht am Ende der Quelle (%3), wo das letzte Kapitel endet</translation>
    </message>
    <message>
        <source>line 1: an FFmetadata file begins with &quot;;FFMETADATA1&quot;</source>
        <translation>Zeile 1: eine FFmetadata-Datei beginnt mit „;FFMETADATA1“</translation>
    </message>
    <message>
        <source>line %1: &quot;%2&quot; is not a key=value line</source>
        <translation>Zeile %1: „%2“ ist keine Zeile der Form Schlüssel=Wert</translation>
    </message>
    <message>
        <source>line %1: TIMEBASE &quot;%2&quot; is not a fraction such as 1/1000</source>
        <translation>Zeile %1: TIMEBASE „%2“ ist kein Bruch wie 1/1000</translation>
    </message>
    <message>
        <source>line %1: %2 &quot;%3&quot; is not a whole number of 0 or more</source>
        <translation>Zeile %1: %2 „%3“ ist keine ganze Zahl ab 0</translation>
    </message>
    <message>
        <source>The file holds no chapters.</source>
        <translation>Die Datei enthält keine Kapitel.</translation>
    </message>
</context>
<context>
    <name>ZupClipPlayer</name>
    <message>
        <source>Play All Segments</source>
        <translation>Alle Segmente abspielen</translation>
    </message>
    <message>
        <source>Previous Mark</source>
        <translation>Vorherige Marke</translation>
    </message>
    <message>
        <source>Next Mark</source>
        <translation>Nächste Marke</translation>
    </message>
    <message>
        <source>Set Start Point</source>
        <translation>Anfangspunkt setzen</translation>
    </message>
    <message>
        <source>Set End Point</source>
        <translation>Endpunkt setzen</translation>
    </message>
    <message>
        <source>Previous Frame</source>
        <translation>Vorheriges Bild</translation>
    </message>
    <message>
        <source>Next Frame</source>
        <translation>Nächstes Bild</translation>
    </message>
    <message>
        <source>New Clip</source>
        <translation>Neuer Clip</translation>
    </message>
    <message>
        <source>Split</source>
        <translation>Teilen</translation>
    </message>
    <message>
        <source>Key: %1</source>
        <translation>Taste: %1</translation>
    </message>
    <message>
        <source>Playback time</source>
        <translation>Wiedergabezeit</translation>
    </message>
    <message>
        <source>Previous Keyframe</source>
        <translation>Vorheriges Schlüsselbild</translation>
    </message>
    <message>
        <source>Timeline Zoom (Ctrl+wheel on the timeline, %1 and %2; %3 shows the whole)</source>
        <translation>Zeitleisten-Zoom (Strg+Mausrad auf der Zeitleiste, %1 und %2; %3 zeigt alles)</translation>
    </message>
    <message>
        <source>Timeline zoom</source>
        <translation>Zoom der Zeitleiste</translation>
    </message>
    <message>
        <source>Next Keyframe</source>
        <translation>Nächstes Schlüsselbild</translation>
    </message>
</context>
<context>
    <name>clipedit</name>
    <message>
        <source>Cuts a video into segments.</source>
        <translation>Schneidet ein Video in Segmente.</translation>
    </message>
    <message>
        <source>The video to open (default: a 60 s test pattern).</source>
        <translation>Das zu öffnende Video (Standard: ein 60 s langes Testbild).</translation>
    </message>
    <message>
        <source>normal, or nomerge for a dialog without joining.</source>
        <translation>normal, oder nomerge für einen Dialog ohne Zusammenfügen.</translation>
    </message>
    <message>
        <source>Edit in whole seconds.</source>
        <translation>In ganzen Sekunden bearbeiten.</translation>
    </message>
    <message>
        <source>The shortest segment, in milliseconds.</source>
        <translation>Die Mindestlänge eines Segments, in Millisekunden.</translation>
    </message>
    <message>
        <source>The language of the texts (de, br, en).</source>
        <translation>Die Sprache der Texte (de, br, en).</translation>
    </message>
    <message>
        <source>Act as if the item were being converted.</source>
        <translation>So tun, als würde das Element gerade konvertiert.</translation>
    </message>
    <message>
        <source>Render the window once loaded, write PNG and quit.</source>
        <translation>Das Fenster nach dem Laden rendern, als PNG speichern und beenden.</translation>
    </message>
    <message>
        <source>Use the dark look.</source>
        <translation>Das dunkle Design verwenden.</translation>
    </message>
    <message>
        <source>Report errors on stderr only, in no box.</source>
        <translation>Fehler nur auf stderr melden, ohne Meldungsfenster.</translation>
    </message>
    <message>
        <source>Give one file at most.</source>
        <translation>Höchstens eine Datei angeben.</translation>
    </message>
    <message>
        <source>--mode takes basic or advanced.</source>
        <translation>--mode erwartet basic oder advanced.</translation>
    </message>
    <message>
        <source>--type takes normal or nomerge.</source>
        <translation>--type erwartet normal oder nomerge.</translation>
    </message>
    <message>
        <source>--min-duration takes milliseconds (0 or more).</source>
        <translation>--min-duration erwartet Millisekunden (0 oder mehr).</translation>
    </message>
    <message>
        <source>Clip editor</source>
        <translation>Clip-Editor</translation>
    </message>
    <message>
        <source>There is no translation for &quot;%1&quot;.</source>
        <translation>Für „%1“ gibt es keine Übersetzung.</translation>
    </message>
    <message>
        <source>Load the stored segments from a list (JSON, CSV, EDL, FFmetadata or chapter text, recognised by content).</source>
        <translation>Die gespeicherten Segmente aus einer Liste laden (JSON, CSV, EDL, FFmetadata oder Kapiteltext, am Inhalt erkannt).</translation>
    </message>
    <message>
        <source>Write the result on every apply, in the format of the file&apos;s extension (JSON for any other).</source>
        <translation>Das Ergebnis bei jedem Übernehmen schreiben, im Format der Dateiendung (JSON bei jeder anderen).</translation>
    </message>
    <message>
        <source>The format of --output, whatever its name.</source>
        <translation>Das Format von --output, unabhängig vom Dateinamen.</translation>
    </message>
    <message>
        <source>--format takes one of %1.</source>
        <translation>--format nimmt eines von: %1.</translation>
    </message>
    <message>
        <source>Export the segments as video into this folder (with --batch at once, without a window).</source>
        <translation>Die Segmente als Video in diesen Ordner exportieren (mit --batch sofort, ohne Fenster).</translation>
    </message>
    <message>
        <source>How to export: keyframe, exact or smart.</source>
        <translation>Wie exportiert wird: keyframe, exact oder smart.</translation>
    </message>
    <message>
        <source>--export-mode takes keyframe, exact or smart.</source>
        <translation>--export-mode erwartet keyframe, exact oder smart.</translation>
    </message>
    <message>
        <source>Open in basic or advanced mode (default: the mode last used).</source>
        <translation>Im einfachen oder erweiterten Modus öffnen (Vorgabe: der zuletzt benutzte Modus).</translation>
    </message>
    <message>
        <source>Start with the bounds snapping to keyframes (Edit menu).</source>
        <translation>Die Grenzen von Anfang an an Schlüsselbildern ausrichten (Menü Bearbeiten).</translation>
    </message>
</context>
</TS>
