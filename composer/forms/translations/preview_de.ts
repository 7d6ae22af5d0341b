<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="de_DE">
<context>
    <name>MainWindow</name>
    <message>
        <source>Quillforge</source>
        <translation>Quillforge</translation>
    </message>
    <message>
        <source>Source pages and images
 (drag &amp; drop to layout)</source>
        <translation>Quellseiten und Bilder
 (per Drag &amp; Drop ins Layout)</translation>
    </message>
    <message>
        <source>Add image / PDF</source>
        <translation>Bild / PDF hinzufügen</translation>
    </message>
    <message>
        <source>Object Info</source>
        <translation>Objektinfo</translation>
    </message>
    <message>
        <source>RGB 16Bit, ICC Profile embedded</source>
        <translation>RGB 16 Bit, ICC-Profil eingebettet</translation>
    </message>
    <message>
        <source>Path:</source>
        <translation>Pfad:</translation>
    </message>
    <message>
        <source>Profile:</source>
        <translation>Profil:</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation type="unfinished">TextLabel</translation>
    </message>
    <message>
        <source>Rotate View</source>
        <translation>Ansicht drehen</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>Verkleinern</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>Vergrößern</translation>
    </message>
    <message>
        <source>Zoom to page</source>
        <translation>Ganze Seite</translation>
    </message>
    <message>
        <source>First Page</source>
        <translation>Erste Seite</translation>
    </message>
    <message>
        <source>Previous Page</source>
        <translation>Vorherige Seite</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Next Page</source>
        <translation>Nächste Seite</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Last Page</source>
        <translation>Letzte Seite</translation>
    </message>
    <message>
        <source>Page 0 / 0</source>
        <translation>Seite 0 / 0</translation>
    </message>
    <message>
        <source>Simulate Printer Colors</source>
        <translation>Druckerfarben simulieren</translation>
    </message>
    <message>
        <source>Softproof</source>
        <translation>Softproof</translation>
    </message>
    <message>
        <source>X: </source>
        <translation>X: </translation>
    </message>
    <message>
        <source>Y: </source>
        <translation>Y: </translation>
    </message>
    <message>
        <source>Width: </source>
        <translation>Breite: </translation>
    </message>
    <message>
        <source>Height: </source>
        <translation>Höhe: </translation>
    </message>
    <message>
        <source>inch</source>
        <translation>Zoll</translation>
    </message>
    <message>
        <source>Printer :</source>
        <translation>Drucker: </translation>
    </message>
    <message>
        <source>Change Printer</source>
        <translation>Drucker wechseln</translation>
    </message>
    <message>
        <source>Layout Settings:</source>
        <translation>Layout-Einstellungen:</translation>
    </message>
    <message>
        <source>Ranges:</source>
        <translation>Bereiche:</translation>
    </message>
    <message>
        <source>1-</source>
        <translation type="unfinished">1-</translation>
    </message>
    <message>
        <source>Flip Horizontally</source>
        <translation>Horizontal spiegeln</translation>
    </message>
    <message>
        <source>Print Pages:</source>
        <translation>Seiten drucken:</translation>
    </message>
    <message>
        <source>Reverse Page Order</source>
        <translation>Seitenreihenfolge
rückwärts</translation>
    </message>
    <message>
        <source>Show Print Settings</source>
        <translation>Druckeinstellungen zeigen</translation>
    </message>
    <message>
        <source>Print Job</source>
        <translation>Druckauftrag</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Measurement units</source>
        <translation>Maßeinheiten</translation>
    </message>
    <message>
        <source>Print Settings</source>
        <translation>Druckeinstellungen</translation>
    </message>
    <message>
        <source>Printing Presets</source>
        <translation>Druckvorgaben</translation>
    </message>
    <message>
        <source>New</source>
        <translation>Neu</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Rotate</source>
        <translation>Drehen</translation>
    </message>
    <message>
        <source>rotate</source>
        <translation>drehe</translation>
    </message>
    <message>
        <source>Ctrl+R</source>
        <translation type="unfinished">Ctrl+R</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Ctrl+Down</source>
        <translation>Ctrl+Herunter</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Vor</translation>
    </message>
    <message>
        <source>Ctrl+Up</source>
        <translation>Ctrl+Hoch</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Einfügen</translation>
    </message>
    <message>
        <source>Fit to Page</source>
        <translation>An Seite anpassen</translation>
    </message>
    <message>
        <source>Ctrl+F</source>
        <translation type="unfinished">Ctrl+F</translation>
    </message>
    <message>
        <source>+</source>
        <translation type="unfinished">+</translation>
    </message>
    <message>
        <source>-</source>
        <translation type="unfinished">-</translation>
    </message>
    <message>
        <source>Del</source>
        <translation>Entf</translation>
    </message>
    <message>
        <source>Center vertically</source>
        <translation>Vertikal zentrieren</translation>
    </message>
    <message>
        <source>Ctrl+Shift+C</source>
        <translation type="unfinished">Ctrl+Shift+C</translation>
    </message>
    <message>
        <source>Delete Page</source>
        <translation>Seite löschen</translation>
    </message>
    <message>
        <source>To Front</source>
        <translation>Nach vorne</translation>
    </message>
    <message>
        <source>To Back</source>
        <translation>Nach hinten</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Drucken</translation>
    </message>
    <message>
        <source>Print document</source>
        <translation>Dokument drucken</translation>
    </message>
    <message>
        <source>Ctrl+P</source>
        <translation type="unfinished">Ctrl+P</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Exit without printing</source>
        <translation>Beenden ohne zu drucken</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Widerrufen</translation>
    </message>
    <message>
        <source>undo last action</source>
        <translation>letzte Aktion widerrufen</translation>
    </message>
    <message>
        <source>Print + Exit</source>
        <translation>Drucken + Beenden</translation>
    </message>
    <message>
        <source>Print document and exit</source>
        <translation>Dokument drucken und beenden</translation>
    </message>
    <message>
        <source>cm</source>
        <translation>cm</translation>
    </message>
    <message>
        <source>Center horizontally</source>
        <translation>Horizontal zentrieren</translation>
    </message>
    <message>
        <source>Original Scale</source>
        <translation>Originalgröße</translation>
    </message>
    <message>
        <source>Delete All</source>
        <translation>Alles löschen</translation>
    </message>
    <message>
        <source>Fill Page</source>
        <translation>Seite füllen</translation>
    </message>
    <message>
        <source>Resize to fill page</source>
        <translation>Größe an Seite anpassen</translation>
    </message>
    <message>
        <source>Screen color profile</source>
        <translation>Bildschirm-Farbprofil</translation>
    </message>
</context>
<context>
    <name>dialog_loadPDF</name>
    <message>
        <source>Quillforge</source>
        <translation>Quillforge</translation>
    </message>
    <message>
        <source>Importing PDF file 'abcdef'</source>
        <translation>PDF-Datei 'abcdef' wird importiert</translation>
    </message>
    <message>
        <source>Please choose:</source>
        <translation>Bitte wählen:</translation>
    </message>
    <message>
        <source>Import pages</source>
        <translation>Seiten importieren</translation>
    </message>
    <message>
        <source>to</source>
        <translation>bis</translation>
    </message>
    <message>
        <source>Fit to document page size</source>
        <translation>An Seitengröße des Dokuments anpassen</translation>
    </message>
    <message>
        <source>Import size:</source>
        <translation>Importgröße:</translation>
    </message>
    <message>
        <source>Keep original size</source>
        <translation>Originalgröße beibehalten</translation>
    </message>
    <message>
        <source>Shrink to document page size</source>
        <translation>Auf Seitengröße des Dokuments verkleinern</translation>
    </message>
    <message>
        <source>Append pages to document</source>
        <translation>Seiten an das Dokument anhängen</translation>
    </message>
    <message>
        <source>Autorotate</source>
        <translation>Automatisch drehen</translation>
    </message>
</context>
<context>
    <name>dialog_screenicc</name>
    <message>
        <source>Setup Screen Color Profile</source>
        <translation>Bildschirm-Farbprofil einrichten</translation>
    </message>
    <message>
        <source>Select or load a color profile for your display</source>
        <translation>Wählen oder laden Sie ein Farbprofil für Ihren Bildschirm</translation>
    </message>
    <message>
        <source>(empty)</source>
        <translation>(leer)</translation>
    </message>
    <message>
        <source>sRGB (standard)</source>
        <translation>sRGB (Standard)</translation>
    </message>
    <message>
        <source>Profile Info:</source>
        <translation>Profilinfo:</translation>
    </message>
    <message>
        <source> sRGB (standard display profile)</source>
        <translation> sRGB (Standard-Bildschirmprofil)</translation>
    </message>
</context>
<context>
    <name>new_preset</name>
    <message>
        <source>Quillforge</source>
        <translation>Quillforge</translation>
    </message>
    <message>
        <source>Enter name for new preset:</source>
        <translation>Name für die neue Vorgabe eingeben:</translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Widerrufen</translation>
    </message>
    <message>
        <source>Layout &amp;Wizard</source>
        <translation>Layout-&amp;Assistent</translation>
    </message>
    <message>
        <source>Relayout &amp;1up</source>
        <translation>Neu anordnen &amp;1 pro Seite</translation>
    </message>
    <message>
        <source>Relayout &amp;2up</source>
        <translation>Neu anordnen &amp;2 pro Seite</translation>
    </message>
    <message>
        <source>Relayout &amp;4up</source>
        <translation>Neu anordnen &amp;4 pro Seite</translation>
    </message>
    <message>
        <source>Set screen ICC profile</source>
        <translation>ICC-Bildschirmprofil festlegen</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>Show/Hide &amp;Rulers</source>
        <translation>&amp;Lineale ein/aus</translation>
    </message>
    <message>
        <source>&amp;Zoom in</source>
        <translation>&amp;Vergrößern</translation>
    </message>
    <message>
        <source>Zoom &amp;out</source>
        <translation>Ver&amp;kleinern</translation>
    </message>
    <message>
        <source>Rotate</source>
        <translation>Drehen</translation>
    </message>
    <message>
        <source>White &amp;background</source>
        <translation>Weißer &amp;Hintergrund</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>Ü&amp;ber</translation>
    </message>
    <message>
        <source>All Pages</source>
        <translation>Alle Seiten</translation>
    </message>
    <message>
        <source>Odd Pages Only</source>
        <translation>Nur ungerade Seiten</translation>
    </message>
    <message>
        <source>Even Pages Only</source>
        <translation>Nur gerade Seiten</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>Composer</source>
        <translation>Composer</translation>
    </message>
    <message>
        <source>Job Composer</source>
        <translation>Auftrags-Composer</translation>
    </message>
    <message>
        <source>Print Job Composer</source>
        <translation>Druckauftrags-Composer</translation>
    </message>
    <message>
        <source>new document</source>
        <translation>neues Dokument</translation>
    </message>
    <message>
        <source>Printer</source>
        <translation>Drucker</translation>
    </message>
    <message>
        <source>Change Printer:</source>
        <translation>Drucker wechseln:</translation>
    </message>
    <message>
        <source>Standard Settings</source>
        <translation>Standardeinstellungen</translation>
    </message>
    <message>
        <source>You have applied changes to the output document. Exit without printing and discard changes?</source>
        <translation>Sie haben das Ausgabedokument geändert. Ohne Drucken beenden und die Änderungen verwerfen?</translation>
    </message>
    <message>
        <source>No printer has been setup yet! Please add your printer first using the setup program.</source>
        <translation>Es ist noch kein Drucker eingerichtet! Bitte richten Sie Ihren Drucker zuerst mit dem Setup-Programm ein.</translation>
    </message>
    <message>
        <source>Do you really want to delete the printjob and remove all objects?&lt;br&gt;Warning: This cannot be undone!</source>
        <translation>Wollen Sie den Druckauftrag wirklich löschen und alle Objekte entfernen?&lt;br&gt;Warnung: Dies kann nicht rückgängig gemacht werden!</translation>
    </message>
    <message>
        <source>No printer configuration exists for the print queue '%1'.</source>
        <translation>Für die Druckerwarteschlange '%1' gibt es keine Druckerkonfiguration.</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>&lt;h3&gt;Preview and relayout your print job&lt;/h3&gt;&lt;ul&gt;&lt;li&gt; Press 'Print' or 'Cancel' to exit&lt;li&gt; Resize, crop, move, copy and paste the contents of each page.&lt;li&gt; Add or delete pages&lt;li&gt; Drag and drop source pages from the left to your page.&lt;/ul&gt;&lt;br&gt;</source>
        <translation>&lt;h3&gt;Druckauftrag ansehen und neu anordnen&lt;/h3&gt;&lt;ul&gt;&lt;li&gt; 'Drucken' oder 'Abbrechen' beendet&lt;li&gt; Inhalte jeder Seite skalieren, beschneiden, verschieben, kopieren und einfügen.&lt;li&gt; Seiten hinzufügen oder löschen&lt;li&gt; Quellseiten von links auf Ihre Seite ziehen.&lt;/ul&gt;&lt;br&gt;</translation>
    </message>
</context>
</TS>