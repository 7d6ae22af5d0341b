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
</TS>