<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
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
        <source>No printer configuration exists for the print queue &apos;%1&apos;.</source>
        <translation>Für die Druckerwarteschlange &apos;%1&apos; gibt es keine Druckerkonfiguration.</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>&lt;h3&gt;Preview and relayout your print job&lt;/h3&gt;&lt;ul&gt;&lt;li&gt; Press &apos;Print&apos; or &apos;Cancel&apos; to exit&lt;li&gt; Resize, crop, move, copy and paste the contents of each page.&lt;li&gt; Add or delete pages&lt;li&gt; Drag and drop source pages from the left to your page.&lt;/ul&gt;&lt;br&gt;</source>
        <translation>&lt;h3&gt;Druckauftrag ansehen und neu anordnen&lt;/h3&gt;&lt;ul&gt;&lt;li&gt; &apos;Drucken&apos; oder &apos;Abbrechen&apos; beendet&lt;li&gt; Inhalte jeder Seite skalieren, beschneiden, verschieben, kopieren und einfügen.&lt;li&gt; Seiten hinzufügen oder löschen&lt;li&gt; Quellseiten von links auf Ihre Seite ziehen.&lt;/ul&gt;&lt;br&gt;</translation>
    </message>
    <message>
        <source>Attention:</source>
        <translation>Achtung:</translation>
    </message>
    <message>
        <source>You have chosen an incomplete media profile without color data!
This profile should only be used for printing color charts!</source>
        <translation>Sie haben ein unvollständiges Medienprofil ohne Farbdaten gewählt!
Dieses Profil sollte nur zum Drucken von Farbcharts verwendet werden!</translation>
    </message>
    <message>
        <source>Bright Cyan
Usage</source>
        <translation>Anteil
Hell-Cyan</translation>
    </message>
    <message>
        <source>Bright Inks
Usage</source>
        <translation>Anteil
Helle Tinten</translation>
    </message>
    <message>
        <source>Attention! </source>
        <translation>Achtung! </translation>
    </message>
    <message>
        <source>Width </source>
        <translation>Breite </translation>
    </message>
    <message>
        <source>and </source>
        <translation>und </translation>
    </message>
    <message>
        <source>Height </source>
        <translation>Höhe </translation>
    </message>
    <message>
        <source>are </source>
        <translation>sind </translation>
    </message>
    <message>
        <source>is </source>
        <translation>ist </translation>
    </message>
    <message>
        <source>too big and </source>
        <translation>zu groß und </translation>
    </message>
    <message>
        <source>will be </source>
        <comment>plural</comment>
        <translation>werden </translation>
    </message>
    <message>
        <source>will be </source>
        <comment>singular</comment>
        <translation>wird </translation>
    </message>
    <message>
        <source>adjusted!</source>
        <translation>angepasst!</translation>
    </message>
    <message>
        <source>Margin is reduced so that the image fits on the page!</source>
        <translation>Der Rand wird verkleinert, damit das Bild auf die Seite passt!</translation>
    </message>
    <message>
        <source>Importing document</source>
        <translation>Dokument wird importiert</translation>
    </message>
    <message>
        <source>with </source>
        <translation>mit </translation>
    </message>
    <message>
        <source> pages</source>
        <translation> Seiten</translation>
    </message>
    <message>
        <source>RGB colorspace was set, but document is 100% CMYK</source>
        <translation>Der Farbraum RGB ist eingestellt, das Dokument ist aber zu 100 % CMYK</translation>
    </message>
    <message>
        <source>CMYK colorspace was set, but document is 100% RGB</source>
        <translation>Der Farbraum CMYK ist eingestellt, das Dokument ist aber zu 100 % RGB</translation>
    </message>
    <message>
        <source>RGB colorspace was set, but document also contains CMYK colors</source>
        <translation>Der Farbraum RGB ist eingestellt, das Dokument enthält aber auch CMYK-Farben</translation>
    </message>
    <message>
        <source>CMYK colorspace was set, but document also contains RGB colors</source>
        <translation>Der Farbraum CMYK ist eingestellt, das Dokument enthält aber auch RGB-Farben</translation>
    </message>
    <message>
        <source>&lt;br&gt;&lt;br&gt;If you are printing from Adobe Reader, please enable the option &quot;Let printer determine colors&quot; in the the print dialog -&gt; button &quot;Advanced&quot;</source>
        <translation>&lt;br&gt;&lt;br&gt;Wenn Sie aus Adobe Reader drucken, aktivieren Sie bitte im Druckdialog unter „Erweitert“ die Option „Farbverwaltung durch Drucker“</translation>
    </message>
    <message>
        <source>Importing file: </source>
        <translation>Datei wird importiert: </translation>
    </message>
    <message>
        <source>Page cannot be removed as there must be at least one page left.</source>
        <translation>Die Seite kann nicht entfernt werden, da mindestens eine Seite übrig bleiben muss.</translation>
    </message>
    <message>
        <source>(max. %L1)</source>
        <translation>(max. %L1)</translation>
    </message>
    <message>
        <source>inches</source>
        <translation>Zoll</translation>
    </message>
    <message>
        <source>cm</source>
        <translation>cm</translation>
    </message>
    <message>
        <source>(max. %L1 %2)</source>
        <translation>(max. %L1 %2)</translation>
    </message>
    <message>
        <source>inch</source>
        <translation>Zoll</translation>
    </message>
    <message>
        <source>No pages are available or selected for printing</source>
        <translation>Es sind keine Seiten zum Drucken vorhanden oder ausgewählt</translation>
    </message>
    <message>
        <source>The layout file could not be written</source>
        <translation>Die Layoutdatei konnte nicht geschrieben werden</translation>
    </message>
    <message>
        <source>The selected screen color profile could not be loaded!</source>
        <translation>Das gewählte Bildschirmprofil konnte nicht geladen werden!</translation>
    </message>
    <message>
        <source>sRGB standard screen profile</source>
        <translation>sRGB-Standardbildschirmprofil</translation>
    </message>
    <message>
        <source>(empty)</source>
        <translation>(leer)</translation>
    </message>
    <message>
        <source>Grayscale</source>
        <translation>Graustufen</translation>
    </message>
    <message>
        <source>Show Print Settings</source>
        <translation>Druckeinstellungen anzeigen</translation>
    </message>
    <message>
        <source>Hide Print Settings</source>
        <translation>Druckeinstellungen ausblenden</translation>
    </message>
    <message>
        <source>New Preset</source>
        <translation>Neue Vorgabe</translation>
    </message>
    <message>
        <source>Attention!</source>
        <translation>Achtung!</translation>
    </message>
    <message>
        <source>Do you really want to delete the printing preset &apos;%1&apos;?</source>
        <translation>Wollen Sie die Druckvorgabe &apos;%1&apos; wirklich löschen?</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>ICC Name</source>
        <translation>ICC-Name</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Document</source>
        <translation>Dokument</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>Seite</translation>
    </message>
    <message>
        <source>PrintJob</source>
        <translation>Druckauftrag</translation>
    </message>
    <message>
        <source>ICC Profile</source>
        <translation>ICC-Profil</translation>
    </message>
    <message>
        <source>Color Space</source>
        <translation>Farbraum</translation>
    </message>
    <message>
        <source>Page %1 / %2</source>
        <translation>Seite %1 / %2</translation>
    </message>
    <message>
        <source>Maximum printable size for page is: %L1 x %L2 %3</source>
        <translation>Maximal druckbare Größe der Seite: %L1 x %L2 %3</translation>
    </message>
    <message>
        <source>Preset %1</source>
        <translation>Vorgabe %1</translation>
    </message>
    <message>
        <source>empty</source>
        <translation>leer</translation>
    </message>
    <message>
        <source>Quillforge - Printing Error</source>
        <translation>Quillforge - Druckfehler</translation>
    </message>
    <message>
        <source>Printing failed - Error=%1
%2</source>
        <translation>Drucken fehlgeschlagen - Fehler=%1
%2</translation>
    </message>
    <message>
        <source>The margin leaves no room for the pictures in the cells. The layout stays as it is.</source>
        <translation>Der Rand lässt den Bildern in den Zellen keinen Platz. Das Layout bleibt unverändert.</translation>
    </message>
</context>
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
        <translation>TextLabel</translation>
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
        <translation>1-</translation>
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
        <translation>Ctrl+R</translation>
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
        <translation>Ctrl+F</translation>
    </message>
    <message>
        <source>+</source>
        <translation>+</translation>
    </message>
    <message>
        <source>-</source>
        <translation>-</translation>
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
        <translation>Ctrl+Shift+C</translation>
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
        <translation>Ctrl+P</translation>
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
    <name>ProfilePrefs</name>
    <message>
        <source>Dialog</source>
        <translation>Druckerprofile</translation>
    </message>
    <message>
        <source>Printer Profiles</source>
        <translation>Druckerprofile</translation>
    </message>
    <message>
        <source>Printer: Canon Pixma</source>
        <translation>Drucker: Canon Pixma</translation>
    </message>
    <message>
        <source>Choose Profile:</source>
        <translation>Profil wählen:</translation>
    </message>
    <message>
        <source>New Profile</source>
        <translation>Neues Profil</translation>
    </message>
    <message>
        <source>Delete profile</source>
        <translation>Profil löschen</translation>
    </message>
    <message>
        <source>Rename profile</source>
        <translation>Profil umbenennen</translation>
    </message>
    <message>
        <source>Print color chart</source>
        <translation>Farbchart drucken</translation>
    </message>
    <message>
        <source>Import profile data...</source>
        <translation>Profildaten importieren...</translation>
    </message>
    <message>
        <source>Verify settings</source>
        <translation>Einstellungen prüfen</translation>
    </message>
    <message>
        <source>Export ICC softproof profile</source>
        <translation>ICC-Softproof-Profil exportieren</translation>
    </message>
    <message>
        <source>Color Spaces</source>
        <translation>Farbräume</translation>
    </message>
    <message>
        <source>Installed color spaces:</source>
        <translation>Installierte Farbräume:</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>New Color Space</source>
        <translation>Neuer Farbraum</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Tintwell Profiles</source>
        <translation>Tintwell-Profile</translation>
    </message>
    <message>
        <source>Error: %1 failed (error code %2).</source>
        <translation>Fehler: %1 fehlgeschlagen (Fehlercode %2).</translation>
    </message>
    <message>
        <source>Profile Files (*.icc *.profile *.*)</source>
        <translation>Profildateien (*.icc *.profile *.*)</translation>
    </message>
    <message>
        <source>Profiles (*.icc)</source>
        <translation>Profile (*.icc)</translation>
    </message>
    <message>
        <source>Saving ICC profile...</source>
        <translation>ICC-Profil wird gespeichert...</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Error: the ICC profile could not be written to &apos;%1&apos; (error code %2).</source>
        <translation>Fehler: Das ICC-Profil konnte nicht nach &apos;%1&apos; geschrieben werden (Fehlercode %2).</translation>
    </message>
</context>
<context>
    <name>QGraphicsScene</name>
    <message>
        <source>ToFront</source>
        <translation>In den Vordergrund</translation>
    </message>
    <message>
        <source>ToBack</source>
        <translation>In den Hintergrund</translation>
    </message>
    <message>
        <source>MoveUp</source>
        <translation>Eine Ebene nach vorne</translation>
    </message>
    <message>
        <source>MoveDown</source>
        <translation>Eine Ebene nach hinten</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
</context>
<context>
    <name>addColorSpace</name>
    <message>
        <source>Dialog</source>
        <translation>Farbraum hinzufügen</translation>
    </message>
    <message>
        <source>Add new color space</source>
        <translation>Neuen Farbraum hinzufügen</translation>
    </message>
    <message>
        <source>ICC file path:</source>
        <translation>Pfad der ICC-Datei:</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>Color space type:</source>
        <translation>Art des Farbraums:</translation>
    </message>
    <message>
        <source>Internal profile name:</source>
        <translation>Interner Profilname:</translation>
    </message>
    <message>
        <source>Enter color space name:</source>
        <translation>Name des Farbraums eingeben:</translation>
    </message>
    <message>
        <source>Rename profile</source>
        <translation>Profil umbenennen</translation>
    </message>
    <message>
        <source>New profile Name:</source>
        <translation>Neuer Profilname:</translation>
    </message>
</context>
<context>
    <name>cartridge_colors</name>
    <message>
        <source>Red</source>
        <translation>Rot</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Grün</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Blau</translation>
    </message>
    <message>
        <source>White</source>
        <translation>Weiß</translation>
    </message>
    <message>
        <source>Black</source>
        <translation>Schwarz</translation>
    </message>
    <message>
        <source>Cyan</source>
        <translation>Cyan</translation>
    </message>
    <message>
        <source>Magenta</source>
        <translation>Magenta</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Gelb</translation>
    </message>
    <message>
        <source>Light Cyan</source>
        <translation>Hell-Cyan</translation>
    </message>
    <message>
        <source>Light Magenta</source>
        <translation>Hell-Magenta</translation>
    </message>
    <message>
        <source>Light Yellow</source>
        <translation>Hellgelb</translation>
    </message>
    <message>
        <source>Grey</source>
        <translation>Grau</translation>
    </message>
    <message>
        <source>Light Grey</source>
        <translation>Hellgrau</translation>
    </message>
    <message>
        <source>Very Light Grey</source>
        <translation>Sehr helles Grau</translation>
    </message>
    <message>
        <source>Orange</source>
        <translation>Orange</translation>
    </message>
    <message>
        <source>Empty</source>
        <translation>Leer</translation>
    </message>
    <message>
        <source>Chroma</source>
        <translation>Chroma-Optimierer</translation>
    </message>
    <message>
        <source>Light Blue</source>
        <translation>Hellblau</translation>
    </message>
    <message>
        <source>Photo Black</source>
        <translation>Fotoschwarz</translation>
    </message>
    <message>
        <source>Matte Black</source>
        <translation>Mattschwarz</translation>
    </message>
</context>
<context>
    <name>cm</name>
    <message>
        <source>cm</source>
        <translation>cm</translation>
    </message>
</context>
<context>
    <name>config</name>
    <message>
        <source>Dialog</source>
        <translation>Druckereinstellungen</translation>
    </message>
    <message>
        <source>activate Screen Printing Mode</source>
        <translation>Siebdruckmodus aktivieren</translation>
    </message>
    <message>
        <source>Ink Saturation (Screen Printing)</source>
        <translation>Tintensättigung (Siebdruck)</translation>
    </message>
    <message>
        <source>min</source>
        <translation>min</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>max</source>
        <translation>max</translation>
    </message>
    <message>
        <source>multi-black</source>
        <translation>Mehrfach-Schwarz</translation>
    </message>
    <message>
        <source>Black</source>
        <translation>Schwarz</translation>
    </message>
    <message>
        <source>PBk</source>
        <translation>PBk</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Gelb</translation>
    </message>
    <message>
        <source>Y</source>
        <translation>Y</translation>
    </message>
    <message>
        <source>Magenta</source>
        <translation>Magenta</translation>
    </message>
    <message>
        <source>M</source>
        <translation>M</translation>
    </message>
    <message>
        <source>Cyan</source>
        <translation>Cyan</translation>
    </message>
    <message>
        <source>C</source>
        <translation>C</translation>
    </message>
    <message>
        <source>B2</source>
        <translation>B2</translation>
    </message>
    <message>
        <source>M2</source>
        <translation>M2</translation>
    </message>
    <message>
        <source>C2</source>
        <translation>C2</translation>
    </message>
    <message>
        <source>Halftoning:</source>
        <translation>Rasterung:</translation>
    </message>
    <message>
        <source>Halftone-Shape:</source>
        <translation>Punktform:</translation>
    </message>
    <message>
        <source>Presets:</source>
        <translation>Vorgabe:</translation>
    </message>
    <message>
        <source>LPI</source>
        <translation>LPI</translation>
    </message>
    <message>
        <source>Angle</source>
        <translation>Winkel</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>2</source>
        <translation>2</translation>
    </message>
    <message>
        <source>3</source>
        <translation>3</translation>
    </message>
    <message>
        <source>4</source>
        <translation>4</translation>
    </message>
    <message>
        <source>Test Page</source>
        <translation>Testseite</translation>
    </message>
    <message>
        <source>Adjust Dot Gain</source>
        <translation>Punktzuwachs</translation>
    </message>
    <message>
        <source>Separate Ink Limits:</source>
        <translation>Getrennte Tintenlimits:</translation>
    </message>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>D65</source>
        <translation>D65</translation>
    </message>
    <message>
        <source>+</source>
        <translation>+</translation>
    </message>
    <message>
        <source>Cyan:</source>
        <translation>Cyan:</translation>
    </message>
    <message>
        <source>Magenta:</source>
        <translation>Magenta:</translation>
    </message>
    <message>
        <source>100%</source>
        <translation>100%</translation>
    </message>
    <message>
        <source>Yellow:</source>
        <translation>Gelb:</translation>
    </message>
    <message>
        <source>Overprint
borderless</source>
        <translation>Überdruck
randlos</translation>
    </message>
    <message>
        <source>Minimum
Drop Size</source>
        <translation>Minimale
Tropfengröße</translation>
    </message>
    <message>
        <source>(Increase with blurred print)</source>
        <translation>(Bei unscharfem Druck erhöhen)</translation>
    </message>
    <message>
        <source>Autorotate on Roll Paper</source>
        <translation>Auf Rollenpapier automatisch drehen</translation>
    </message>
    <message>
        <source>      Roll Width</source>
        <translation>      Rollenbreite</translation>
    </message>
    <message>
        <source>cm</source>
        <translation>cm</translation>
    </message>
    <message>
        <source>Print Length Correction</source>
        <translation>Längenkorrektur</translation>
    </message>
    <message>
        <source>%</source>
        <translation>%</translation>
    </message>
    <message>
        <source>Page Width Correction</source>
        <translation>Breitenkorrektur</translation>
    </message>
    <message>
        <source>Option0</source>
        <translation>Option0</translation>
    </message>
    <message>
        <source>Option1</source>
        <translation>Option1</translation>
    </message>
    <message>
        <source>Option2</source>
        <translation>Option2</translation>
    </message>
    <message>
        <source>Option3</source>
        <translation>Option3</translation>
    </message>
    <message>
        <source>Option4</source>
        <translation>Option4</translation>
    </message>
    <message>
        <source>Option5</source>
        <translation>Option5</translation>
    </message>
    <message>
        <source>Option6</source>
        <translation>Option6</translation>
    </message>
    <message>
        <source>Option7</source>
        <translation>Option7</translation>
    </message>
    <message>
        <source>Option8</source>
        <translation>Option8</translation>
    </message>
    <message>
        <source>Option9</source>
        <translation>Option9</translation>
    </message>
    <message>
        <source>Option10</source>
        <translation>Option10</translation>
    </message>
    <message>
        <source>Option11</source>
        <translation>Option11</translation>
    </message>
    <message>
        <source>Option12</source>
        <translation>Option12</translation>
    </message>
    <message>
        <source>Option13</source>
        <translation>Option13</translation>
    </message>
    <message>
        <source>Option14</source>
        <translation>Option14</translation>
    </message>
    <message>
        <source>Option15</source>
        <translation>Option15</translation>
    </message>
    <message>
        <source>Option16</source>
        <translation>Option16</translation>
    </message>
    <message>
        <source>Option17</source>
        <translation>Option17</translation>
    </message>
    <message>
        <source>Option18</source>
        <translation>Option18</translation>
    </message>
    <message>
        <source>Option19</source>
        <translation>Option19</translation>
    </message>
    <message>
        <source>Option20</source>
        <translation>Option20</translation>
    </message>
    <message>
        <source>Mode:</source>
        <translation>Modus:</translation>
    </message>
    <message>
        <source>White Intensity (bright colors)</source>
        <translation>Weißintensität (helle Farben)</translation>
    </message>
    <message>
        <source>White Intensity (dark colors)</source>
        <translation>Weißintensität (dunkle Farben)</translation>
    </message>
    <message>
        <source>White Threshold</source>
        <translation>Weiß-Schwellwert</translation>
    </message>
    <message>
        <source>Grow / Shrink White Layer (1/10 mm)</source>
        <translation>Weißschicht vergrößern / verkleinern (1/10 mm)</translation>
    </message>
    <message>
        <source>shrink</source>
        <translation>verkleinern</translation>
    </message>
    <message>
        <source>grow</source>
        <translation>vergrößern</translation>
    </message>
    <message>
        <source>White on top</source>
        <translation>Weiß oben</translation>
    </message>
    <message>
        <source>Cartridges with white ink:</source>
        <translation>Patronen mit weißer Tinte:</translation>
    </message>
    <message>
        <source>Intent:</source>
        <translation>Farbwiedergabe:</translation>
    </message>
    <message>
        <source>Colorspace:</source>
        <translation>Farbraum:</translation>
    </message>
    <message>
        <source>automatic selection</source>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>Ref.Light:</source>
        <translation>Normlicht:</translation>
    </message>
    <message>
        <source>DTP Std.</source>
        <translation>DTP Std.</translation>
    </message>
    <message>
        <source>D80</source>
        <translation>D80</translation>
    </message>
    <message>
        <source>Gamut:</source>
        <translation>Farbumfang:</translation>
    </message>
    <message>
        <source>Shadows:</source>
        <translation>Schatten:</translation>
    </message>
    <message>
        <source>dark</source>
        <translation>dunkel</translation>
    </message>
    <message>
        <source>bright</source>
        <translation>hell</translation>
    </message>
    <message>
        <source>Quality:</source>
        <translation>Qualität:</translation>
    </message>
    <message>
        <source>Media Type:</source>
        <translation>Medientyp:</translation>
    </message>
    <message>
        <source>Raster:</source>
        <translation>Raster:</translation>
    </message>
    <message>
        <source>Module:</source>
        <translation>Modul:</translation>
    </message>
    <message>
        <source>Brightness:</source>
        <translation>Helligkeit:</translation>
    </message>
    <message>
        <source>Contrast:</source>
        <translation>Kontrast:</translation>
    </message>
    <message>
        <source>low</source>
        <translation>niedrig</translation>
    </message>
    <message>
        <source>high</source>
        <translation>hoch</translation>
    </message>
    <message>
        <source>Intensity:</source>
        <translation>Intensität:</translation>
    </message>
    <message>
        <source>0%</source>
        <translation>0%</translation>
    </message>
    <message>
        <source>Individual Color Correction:</source>
        <translation>Individuelle Farbkorrektur:</translation>
    </message>
    <message>
        <source>Black:</source>
        <translation>Schwarz:</translation>
    </message>
    <message>
        <source>UCR</source>
        <translation>UCR</translation>
    </message>
    <message>
        <source>MaxInk</source>
        <translation>Max. Tinte</translation>
    </message>
    <message>
        <source>Bright Inks Usage:</source>
        <translation>Anteil helle Tinten:</translation>
    </message>
    <message>
        <source>Bright Magenta Usage:</source>
        <translation>Anteil Hell-Magenta:</translation>
    </message>
    <message>
        <source>Color Balance:</source>
        <translation>Farbbalance:</translation>
    </message>
    <message>
        <source>yellow</source>
        <translation>gelb</translation>
    </message>
    <message>
        <source>+0</source>
        <translation>+0</translation>
    </message>
    <message>
        <source>blue</source>
        <translation>blau</translation>
    </message>
    <message>
        <source>green</source>
        <translation>grün</translation>
    </message>
    <message>
        <source>red</source>
        <translation>rot</translation>
    </message>
    <message>
        <source>Main</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>Farbe</translation>
    </message>
    <message>
        <source>Color Balance</source>
        <translation>Farbbalance</translation>
    </message>
    <message>
        <source>Color Correction</source>
        <translation>Farbkorrektur</translation>
    </message>
    <message>
        <source>Ink</source>
        <translation>Tinte</translation>
    </message>
    <message>
        <source>Screen Printing</source>
        <translation>Siebdruck</translation>
    </message>
    <message>
        <source>DTF</source>
        <translation>DTF</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
</context>
<context>
    <name>dialog_ECM_profiling</name>
    <message>
        <source>Dialog</source>
        <translation>Druckerprofilierung</translation>
    </message>
    <message>
        <source>Printer Profiling</source>
        <translation>Druckerprofilierung</translation>
    </message>
    <message>
        <source>Profile Printer</source>
        <translation>Drucker profilieren</translation>
    </message>
    <message>
        <source>a) Farbchart für druckereigene Meßtechnik</source>
        <translation>a) Farbchart für druckereigene Meßtechnik</translation>
    </message>
    <message>
        <source>Chart drucken</source>
        <translation>Chart drucken</translation>
    </message>
    <message>
        <source>Chart messen</source>
        <translation>Chart messen</translation>
    </message>
    <message>
        <source>drucken + messen</source>
        <translation>drucken + messen</translation>
    </message>
    <message>
        <source>Zur Farbmessung des Druckers wird ein Farbchart gedruckt, der direkt im Anschluß oder später mit der Farbmeßtechnik des Druckers automatisch eingemessen wird. Aus den Meßwerten wird ein Farbprofil generiert. Die Größe des Charts beträgt mindestens DIN A3.
Wählen Sie bitte, ob der Chart nur gedruckt oder zusätzlich direkt eingemessen werden soll. Sie können den gedruckten Chart auch später separat messen.</source>
        <translation>Zur Farbmessung des Druckers wird ein Farbchart gedruckt, der direkt im Anschluß oder später mit der Farbmeßtechnik des Druckers automatisch eingemessen wird. Aus den Meßwerten wird ein Farbprofil generiert. Die Größe des Charts beträgt mindestens DIN A3.
Wählen Sie bitte, ob der Chart nur gedruckt oder zusätzlich direkt eingemessen werden soll. Sie können den gedruckten Chart auch später separat messen.</translation>
    </message>
    <message>
        <source>b) Farbchart für einen Profilierungsdienst</source>
        <translation>b) Farbchart für einen Profilierungsdienst</translation>
    </message>
    <message>
        <source>Der Morvaly-Profilierungsdienst erstellt das Farbprofil aus einem besonderen Farbchart im Format DIN A4, den Sie drucken und einsenden. Die Farbmeßtechnik des Druckers wird dabei nicht verwendet.</source>
        <translation>Der Morvaly-Profilierungsdienst erstellt das Farbprofil aus einem besonderen Farbchart im Format DIN A4, den Sie drucken und einsenden. Die Farbmeßtechnik des Druckers wird dabei nicht verwendet.</translation>
    </message>
    <message>
        <source>Color Accuracy</source>
        <translation>Farbgenauigkeit</translation>
    </message>
    <message>
        <source> Farbprofil verifizieren</source>
        <translation> Farbprofil verifizieren</translation>
    </message>
    <message>
        <source>Testchart drucken</source>
        <translation>Testchart drucken</translation>
    </message>
    <message>
        <source>Testchart messen</source>
        <translation>Testchart messen</translation>
    </message>
    <message>
        <source>Wie bei der Farbeinmessung wird zur Überprüfung der Farbgenauigkeit ein Farbchart gedruckt, jedoch unter Berücksichtigung der erfolgten Farbeinmessung.
Dieser Test-Chart wird nachgemessen und dabei die Qualität und Farbgenauigkeit beurteilt.
Die Mindestgröße des Papiers für den Chartdruck beträgt DIN A3.</source>
        <translation>Wie bei der Farbeinmessung wird zur Überprüfung der Farbgenauigkeit ein Farbchart gedruckt, jedoch unter Berücksichtigung der erfolgten Farbeinmessung.
Dieser Test-Chart wird nachgemessen und dabei die Qualität und Farbgenauigkeit beurteilt.
Die Mindestgröße des Papiers für den Chartdruck beträgt DIN A3.</translation>
    </message>
</context>
<context>
    <name>dialog_changeFormat</name>
    <message>
        <source>Quillforge</source>
        <translation>Quillforge</translation>
    </message>
    <message>
        <source>The page format was changed. Please select how the objects on the pages shall be rearranged.</source>
        <translation>Das Papierformat wurde geändert. Bitte wählen Sie, wie die Objekte auf den Seiten neu angeordnet werden sollen.</translation>
    </message>
    <message>
        <source>Do not rearrange objects</source>
        <translation>Objekte nicht neu anordnen</translation>
    </message>
    <message>
        <source>Resize and reposition objects</source>
        <translation>Objekte skalieren und neu platzieren</translation>
    </message>
    <message>
        <source>Rebuild document from source pages</source>
        <translation>Dokument aus den Quellseiten neu aufbauen</translation>
    </message>
    <message>
        <source>New Custom Page Size:</source>
        <translation>Neues eigenes Papierformat:</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Breite:</translation>
    </message>
    <message>
        <source>(up to 8.00 inches)</source>
        <translation>(bis 8,00 Zoll)</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Höhe:</translation>
    </message>
    <message>
        <source>(up to 12.00 inches)</source>
        <translation>(bis 12,00 Zoll)</translation>
    </message>
    <message>
        <source>Minimum Borders:</source>
        <translation>Minimale Ränder:</translation>
    </message>
    <message>
        <source>Left:</source>
        <translation>Links:</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>Right:</source>
        <translation>Rechts:</translation>
    </message>
    <message>
        <source>Top:</source>
        <translation>Oben:</translation>
    </message>
    <message>
        <source>Bottom:</source>
        <translation>Unten:</translation>
    </message>
    <message>
        <source>Unit:</source>
        <translation>Einheit:</translation>
    </message>
    <message>
        <source>cm</source>
        <translation>cm</translation>
    </message>
    <message>
        <source>inch</source>
        <translation>Zoll</translation>
    </message>
</context>
<context>
    <name>dialog_loadPDF</name>
    <message>
        <source>Quillforge</source>
        <translation>Quillforge</translation>
    </message>
    <message>
        <source>Importing PDF file &apos;abcdef&apos;</source>
        <translation>PDF-Datei &apos;abcdef&apos; wird importiert</translation>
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
    <name>inch</name>
    <message>
        <source>inch</source>
        <translation>Zoll</translation>
    </message>
</context>
<context>
    <name>inkframe</name>
    <message>
        <source>Black</source>
        <translation>Schwarz</translation>
    </message>
    <message>
        <source>Photo Black</source>
        <translation>Fotoschwarz</translation>
    </message>
    <message>
        <source>Grey</source>
        <translation>Grau</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Gelb</translation>
    </message>
    <message>
        <source>Magenta</source>
        <translation>Magenta</translation>
    </message>
    <message>
        <source>Cyan</source>
        <translation>Cyan</translation>
    </message>
    <message>
        <source>Light Magenta</source>
        <translation>Hell-Magenta</translation>
    </message>
    <message>
        <source>Light Cyan</source>
        <translation>Hell-Cyan</translation>
    </message>
    <message>
        <source>Light Yellow</source>
        <translation>Hellgelb</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Rot</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Blau</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Grün</translation>
    </message>
    <message>
        <source>Optimizer</source>
        <translation>Optimierer</translation>
    </message>
    <message>
        <source>Light Grey</source>
        <translation>Hellgrau</translation>
    </message>
    <message>
        <source>Orange</source>
        <translation>Orange</translation>
    </message>
    <message>
        <source>Violet</source>
        <translation>Violett</translation>
    </message>
    <message>
        <source>Pigment Black</source>
        <translation>Pigmentschwarz</translation>
    </message>
    <message>
        <source>Matte Black</source>
        <translation>Mattschwarz</translation>
    </message>
    <message>
        <source>Glossy Black</source>
        <translation>Glanzschwarz</translation>
    </message>
</context>
<context>
    <name>layoutWizard</name>
    <message>
        <source>Quillforge</source>
        <translation>Quillforge</translation>
    </message>
    <message>
        <source>Layout Thumbnails</source>
        <translation>Miniaturen anordnen</translation>
    </message>
    <message>
        <source>Layout images as thumbnails with n columns on page</source>
        <translation>Bilder als Miniaturen in n Spalten auf der Seite anordnen</translation>
    </message>
    <message>
        <source>cm</source>
        <translation>cm</translation>
    </message>
    <message>
        <source>Columns</source>
        <translation>Spalten</translation>
    </message>
    <message>
        <source>Margin</source>
        <translation>Rand</translation>
    </message>
    <message>
        <source>Layout with Size</source>
        <translation>Mit fester Größe anordnen</translation>
    </message>
    <message>
        <source>Presets:</source>
        <translation>Vorgaben:</translation>
    </message>
    <message>
        <source>p9 x 13</source>
        <translation>p9 x 13</translation>
    </message>
    <message>
        <source>p10 x 15</source>
        <translation>p10 x 15</translation>
    </message>
    <message>
        <source>4 x 3</source>
        <translation>4 x 3</translation>
    </message>
    <message>
        <source>PushButton</source>
        <translation>PushButton</translation>
    </message>
    <message>
        <source>Save to selected Preset</source>
        <translation>In gewählter Vorgabe speichern</translation>
    </message>
    <message>
        <source>Image size:</source>
        <translation>Bildgröße:</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Breite:</translation>
    </message>
    <message>
        <source>cm   </source>
        <translation>cm   </translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Höhe:</translation>
    </message>
    <message>
        <source> Maximum printable size is 123,0 x 123,0 cm</source>
        <translation> Maximal druckbare Größe: 123,0 x 123,0 cm</translation>
    </message>
    <message>
        <source>Layout options:</source>
        <translation>Anordnung:</translation>
    </message>
    <message>
        <source>crop to fit</source>
        <translation>zuschneiden</translation>
    </message>
    <message>
        <source>rotate to fit</source>
        <translation>passend drehen</translation>
    </message>
    <message>
        <source>Margins:</source>
        <translation>Ränder:</translation>
    </message>
</context>
<context>
    <name>myIOCommand</name>
    <message>
        <source>cancelling...</source>
        <translation>Wird abgebrochen...</translation>
    </message>
</context>
<context>
    <name>newProfileDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Neues Profil</translation>
    </message>
    <message>
        <source>&lt;b&gt;Create new profile&lt;/b&gt;</source>
        <translation>&lt;b&gt;Neues Profil anlegen&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Profile base settings:</source>
        <translation>Grundeinstellungen des Profils:</translation>
    </message>
    <message>
        <source>Cartridge:</source>
        <translation>Patrone:</translation>
    </message>
    <message>
        <source>Type of Paper:</source>
        <translation>Papiersorte:</translation>
    </message>
    <message>
        <source>Print Quality:</source>
        <translation>Druckqualität:</translation>
    </message>
    <message>
        <source>Select print settings like media type and print quality
Switch color management off in the printer settings:
Epson drivers: Color Management &quot;Off (No Color Adjustment)&quot;
Canon drivers: Color Mode &quot;None&quot;</source>
        <translation>Wählen Sie Druckeinstellungen wie Medientyp und Druckqualität.
Schalten Sie das Farbmanagement in den Druckereinstellungen aus:
Epson-Treiber: Farbmanagement „Aus (Keine Farbanpassung)“
Canon-Treiber: Farbmodus „Keine“</translation>
    </message>
    <message>
        <source>Printer Settings</source>
        <translation>Druckereinstellungen</translation>
    </message>
    <message>
        <source>ICM Method:</source>
        <translation>ICM-Methode:</translation>
    </message>
    <message>
        <source>Borderless:</source>
        <translation>Randlos:</translation>
    </message>
    <message>
        <source>Paper Size:</source>
        <translation>Papierformat:</translation>
    </message>
    <message>
        <source>Input Bin:</source>
        <translation>Papierzufuhr:</translation>
    </message>
    <message>
        <source>Set ink saturation limit:</source>
        <translation>Tintenlimit festlegen:</translation>
    </message>
    <message>
        <source>To determine the maximum ink saturation for this paper print the ink limit test row with increasing ink saturation and choose the most saturated field without ink bleeding.</source>
        <translation>Um die maximale Tintenmenge für dieses Papier zu bestimmen, drucken Sie die Testreihe mit steigender Tintenmenge und wählen das am stärksten gesättigte Feld, in dem die Tinte nicht verläuft.</translation>
    </message>
    <message>
        <source>Print ink limit test row</source>
        <translation>Testreihe für Tintenlimit drucken</translation>
    </message>
    <message>
        <source>Set ink saturation limit to:</source>
        <translation>Tintenlimit setzen auf:</translation>
    </message>
    <message>
        <source>Enter fields for new color profile</source>
        <translation>Angaben zum neuen Farbprofil</translation>
    </message>
    <message>
        <source>Please enter the following fields to identify your unique profile:</source>
        <translation>Bitte füllen Sie die folgenden Felder aus, um Ihr Profil eindeutig zu kennzeichnen:</translation>
    </message>
    <message>
        <source>New profile name:</source>
        <translation>Name des neuen Profils:</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>Paper manufacturer:</source>
        <translation>Papierhersteller:</translation>
    </message>
    <message>
        <source>Paper product name:</source>
        <translation>Papiersorte:</translation>
    </message>
    <message>
        <source>Ink manufacturer:</source>
        <translation>Tintenhersteller:</translation>
    </message>
    <message>
        <source>Ink product name:</source>
        <translation>Tintensorte:</translation>
    </message>
    <message>
        <source>New Profile - Base data</source>
        <translation>Neues Profil – Grunddaten</translation>
    </message>
    <message>
        <source>Please check your profile data:</source>
        <translation>Bitte prüfen Sie Ihre Profildaten:</translation>
    </message>
    <message>
        <source>my profile</source>
        <translation>mein Profil</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>Ink saturation limit:</source>
        <translation>Tintenlimit:</translation>
    </message>
    <message>
        <source>Paper class:</source>
        <translation>Papierklasse:</translation>
    </message>
    <message>
        <source>Print quality:</source>
        <translation>Druckqualität:</translation>
    </message>
    <message>
        <source>&lt;b&gt;Please note:&lt;/b&gt; You can reuse the sheet where the ink limit row was printed for printing a color chart - insert it upside down to print on the blank part.</source>
        <translation>&lt;b&gt;Hinweis:&lt;/b&gt; Das Blatt mit der Tintenlimit-Testreihe können Sie für den Farbchart wiederverwenden – legen Sie es umgedreht ein, damit der leere Teil bedruckt wird.</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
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
    <name>new_profile_wizard</name>
    <message>
        <source>Error: the new profile could not be created (%1: %2)</source>
        <translation>Fehler: Das neue Profil konnte nicht angelegt werden (%1: %2)</translation>
    </message>
</context>
<context>
    <name>printChart</name>
    <message>
        <source>Dialog</source>
        <translation>Farbchart drucken</translation>
    </message>
    <message>
        <source>Profil-Farbchart drucken NAME</source>
        <translation>Profil-Farbchart drucken NAME</translation>
    </message>
    <message>
        <source>Printer:</source>
        <translation>Drucker:</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>Paper Type:</source>
        <translation>Papiersorte:</translation>
    </message>
    <message>
        <source>Quality:</source>
        <translation>Qualität:</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>Email:</source>
        <translation>E-Mail:</translation>
    </message>
    <message>
        <source>Ordernr:</source>
        <translation>Bestellnr.:</translation>
    </message>
    <message>
        <source>Papierzufuhr:</source>
        <translation>Papierzufuhr:</translation>
    </message>
    <message>
        <source>Chart-Type:</source>
        <translation>Chart-Typ:</translation>
    </message>
    <message>
        <source>Proof/Corvex Profile
(hohe Genauigkeit - geringere Flexibilität)</source>
        <translation>Proof/Corvex Profile
(hohe Genauigkeit - geringere Flexibilität)</translation>
    </message>
    <message>
        <source>Universal-Profile
(alle Regelmöglichkeiten)</source>
        <translation>Universal-Profile
(alle Regelmöglichkeiten)</translation>
    </message>
    <message>
        <source>Schwarzweißfoto-Profil
(Farbchart optimiert für Graustufendruck)</source>
        <translation>Schwarzweißfoto-Profil
(Farbchart optimiert für Graustufendruck)</translation>
    </message>
    <message>
        <source>Linearization Chart (experimental)</source>
        <translation>Linearisierungschart (experimentell)</translation>
    </message>
    <message>
        <source>print chart</source>
        <translation>Chart drucken</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>abbrechen</translation>
    </message>
</context>
<context>
    <name>printer_selection</name>
    <message>
        <source>Quillforge</source>
        <translation>Quillforge</translation>
    </message>
    <message>
        <source>Quillforge Composer</source>
        <translation>Quillforge Composer</translation>
    </message>
    <message>
        <source>Please select a print queue and paper size for your print job:</source>
        <translation>Bitte wählen Sie Druckerwarteschlange und Papierformat für Ihren Druckauftrag:</translation>
    </message>
    <message>
        <source>Print queue:</source>
        <translation>Warteschlange:</translation>
    </message>
    <message>
        <source>Start with paper size:</source>
        <translation>Mit Papierformat beginnen:</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Breite:</translation>
    </message>
    <message>
        <source>(up to 8.00 inches)</source>
        <translation>(bis 8,00 Zoll)</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Höhe:</translation>
    </message>
    <message>
        <source>(up to 12.00 inches)</source>
        <translation>(bis 12,00 Zoll)</translation>
    </message>
</context>
<context>
    <name>printmonitor</name>
    <message>
        <source>Quillforge</source>
        <translation>Quillforge</translation>
    </message>
    <message>
        <source>Printer name:</source>
        <translation>Drucker:</translation>
    </message>
    <message>
        <source>Printing Page: -/-</source>
        <translation>Drucke Seite: -/-</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>Status:</translation>
    </message>
    <message>
        <source> Open Spooler Window </source>
        <translation> Druckerwarteschlange öffnen </translation>
    </message>
    <message>
        <source>  Cancel Print Job  </source>
        <translation>  Druckauftrag abbrechen  </translation>
    </message>
    <message>
        <source>Printer supply levels</source>
        <translation>Füllstände</translation>
    </message>
    <message>
        <source>Close Print Progress Window</source>
        <translation>Fenster schließen</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Angehalten</translation>
    </message>
    <message>
        <source>Deleting</source>
        <translation>Wird gelöscht</translation>
    </message>
    <message>
        <source>Paper jam</source>
        <translation>Papierstau</translation>
    </message>
    <message>
        <source>Out of paper</source>
        <translation>Kein Papier</translation>
    </message>
    <message>
        <source>Cover open</source>
        <translation>Abdeckung offen</translation>
    </message>
    <message>
        <source>Manual feed expected</source>
        <translation>Manuelle Zufuhr erwartet</translation>
    </message>
    <message>
        <source>Supplies low</source>
        <translation>Verbrauchsmaterial fast leer</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Wartet</translation>
    </message>
    <message>
        <source>Printing</source>
        <translation>Druckt</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>Printing finished</source>
        <translation>Druck beendet</translation>
    </message>
    <message>
        <source>Job deleted</source>
        <translation>Auftrag gelöscht</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>Abgeschlossen</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>Processing</source>
        <translation>In Bearbeitung</translation>
    </message>
    <message>
        <source>Spooling page %1/%2</source>
        <translation>Sende Seite %1/%2</translation>
    </message>
    <message>
        <source>ERROR: printing failed!</source>
        <translation>FEHLER: Drucken fehlgeschlagen!</translation>
    </message>
    <message>
        <source>Preparing to print</source>
        <translation>Druck wird vorbereitet</translation>
    </message>
    <message>
        <source>Job: &apos;</source>
        <translation>Auftrag: &apos;</translation>
    </message>
    <message>
        <source>Quillforge Composer</source>
        <translation>Quillforge Composer</translation>
    </message>
    <message>
        <source>Do you really want to cancel the print job?</source>
        <translation>Wollen Sie den Druckauftrag wirklich abbrechen?</translation>
    </message>
    <message>
        <source>Quillforge Print Job Preview</source>
        <translation>Quillforge Druckvorschau</translation>
    </message>
    <message>
        <source>The document has not yet been completely sent to the spooler - do you want to cancel the print job?</source>
        <translation>Das Dokument wurde noch nicht vollständig an die Warteschlange gesendet – wollen Sie den Druckauftrag abbrechen?</translation>
    </message>
</context>
<context>
    <name>profile_charts</name>
    <message>
        <source>Printing color chart completed
</source>
        <translation>Der Farbchart wurde gedruckt
</translation>
    </message>
    <message>
        <source>Error!
The color chart could not be scanned!
If the Chart looks correct, please try to scan it again.</source>
        <translation>Fehler!
Der Farbchart konnte nicht eingelesen werden!
Wenn der Chart in Ordnung aussieht, lesen Sie ihn bitte noch einmal ein.</translation>
    </message>
    <message>
        <source>Error: printing failed - wrong settings?</source>
        <translation>Fehler: Drucken fehlgeschlagen - falsche Einstellungen?</translation>
    </message>
    <message>
        <source>Error when scanning! (paper jam, bad paper,.. ?)</source>
        <translation>Fehler beim Einlesen! (Papierstau, ungeeignetes Papier, ...?)</translation>
    </message>
    <message>
        <source>Error: communication to printer failed</source>
        <translation>Fehler: Kommunikation mit dem Drucker fehlgeschlagen</translation>
    </message>
    <message>
        <source>Error: procedure was cancelled</source>
        <translation>Fehler: Vorgang abgebrochen</translation>
    </message>
    <message>
        <source>Internal error!</source>
        <translation>Interner Fehler!</translation>
    </message>
    <message>
        <source>Error: communication protocol failure</source>
        <translation>Fehler im Kommunikationsprotokoll</translation>
    </message>
    <message>
        <source>Error: no connection to printer</source>
        <translation>Fehler: Keine Verbindung zum Drucker</translation>
    </message>
    <message>
        <source>Error: could not connect to printer via USB port</source>
        <translation>Fehler: Keine Verbindung zum Drucker über USB möglich</translation>
    </message>
    <message>
        <source>Error: procedure was cancelled!</source>
        <translation>Fehler: Vorgang abgebrochen!</translation>
    </message>
    <message>
        <source>Error: unknown (%1)</source>
        <translation>Fehler: unbekannt (%1)</translation>
    </message>
    <message>
        <source>Error: the measured data could not be loaded into the profile (%1)</source>
        <translation>Fehler: Die Messdaten konnten nicht in das Profil geladen werden (%1)</translation>
    </message>
    <message>
        <source>The Chart was measured successfully and a profile was created.
Do you want to save a copy of the profile?</source>
        <translation>Der Chart wurde erfolgreich gemessen und ein Profil wurde erstellt.
Wollen Sie eine Kopie des Profils speichern?</translation>
    </message>
    <message>
        <source>Save profile copy</source>
        <translation>Kopie speichern</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>The evaluation chart was measured successfully and a report was created.
Do you want to save a copy of the report?</source>
        <translation>Der Prüfchart wurde erfolgreich gemessen und ein Bericht wurde erstellt.
Wollen Sie eine Kopie des Berichts speichern?</translation>
    </message>
    <message>
        <source>Save+view report</source>
        <translation>Speichern + anzeigen</translation>
    </message>
    <message>
        <source>View only</source>
        <translation>Nur anzeigen</translation>
    </message>
    <message>
        <source>Save Profile</source>
        <translation>Profil speichern</translation>
    </message>
    <message>
        <source>Files (*.html)</source>
        <translation>Dateien (*.html)</translation>
    </message>
    <message>
        <source>The Chart data could not be saved to the selected destination.
Do you want to retry with a different location?</source>
        <translation>Die Chart-Daten konnten am gewählten Ort nicht gespeichert werden.
Wollen Sie es an einem anderen Ort erneut versuchen?</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>progress</name>
    <message>
        <source>Progress Window</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Print Saturation test bar</source>
        <translation>Sättigungs-Testbalken drucken</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>24%</source>
        <translation>24%</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>screentestpage</name>
    <message>
        <source>Dialog</source>
        <translation>Siebdruck-Testseite</translation>
    </message>
    <message>
        <source>Screen Printing Test Page</source>
        <translation>Siebdruck-Testseite</translation>
    </message>
    <message>
        <source>Test Page Type</source>
        <translation>Art der Testseite</translation>
    </message>
    <message>
        <source>Ink Saturation</source>
        <translation>Tintensättigung</translation>
    </message>
    <message>
        <source>Calibration</source>
        <translation>Kalibrierung</translation>
    </message>
    <message>
        <source>Screen Printing Settings</source>
        <translation>Siebdruck-Einstellungen</translation>
    </message>
    <message>
        <source>Media Type</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>Print Quality</source>
        <translation>Druckqualität</translation>
    </message>
    <message>
        <source>Multi Black Cartridges</source>
        <translation>Mehrere Schwarzpatronen</translation>
    </message>
    <message>
        <source>01</source>
        <translation>01</translation>
    </message>
    <message>
        <source>02</source>
        <translation>02</translation>
    </message>
    <message>
        <source>03</source>
        <translation>03</translation>
    </message>
    <message>
        <source>04</source>
        <translation>04</translation>
    </message>
    <message>
        <source>05</source>
        <translation>05</translation>
    </message>
    <message>
        <source>06</source>
        <translation>06</translation>
    </message>
    <message>
        <source>07</source>
        <translation>07</translation>
    </message>
    <message>
        <source>08</source>
        <translation>08</translation>
    </message>
    <message>
        <source>09</source>
        <translation>09</translation>
    </message>
    <message>
        <source>10</source>
        <translation>10</translation>
    </message>
    <message>
        <source>11</source>
        <translation>11</translation>
    </message>
    <message>
        <source>12</source>
        <translation>12</translation>
    </message>
    <message>
        <source>LPI</source>
        <translation>LPI</translation>
    </message>
    <message>
        <source>Angle</source>
        <translation>Winkel</translation>
    </message>
    <message>
        <source>Shape</source>
        <translation>Punktform</translation>
    </message>
    <message>
        <source>Test Page Options</source>
        <translation>Optionen der Testseite</translation>
    </message>
    <message>
        <source>Maximum Ink Saturation</source>
        <translation>Maximale Tintensättigung</translation>
    </message>
    <message>
        <source>Comparison Screen LPI</source>
        <translation>Vergleichsraster (lpi)</translation>
    </message>
    <message>
        <source>Paper Source</source>
        <translation>Papierzufuhr</translation>
    </message>
    <message>
        <source>Not Used 1</source>
        <translation>Nicht benutzt 1</translation>
    </message>
    <message>
        <source>Not Used 2</source>
        <translation>Nicht benutzt 2</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>screentestpage_class</name>
    <message>
        <source>Creating Test Page</source>
        <translation>Testseite wird erstellt</translation>
    </message>
    <message>
        <source>Error: procedure was cancelled</source>
        <translation>Fehler: Vorgang abgebrochen</translation>
    </message>
    <message>
        <source>Error: process execution failed</source>
        <translation>Fehler: Ausführung fehlgeschlagen</translation>
    </message>
</context>
<context>
    <name>settings_file</name>
    <message>
        <source>The settings could not be saved.</source>
        <translation>Die Einstellungen konnten nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>The file %1 was kept as it was.</source>
        <translation>Die Datei %1 bleibt unverändert.</translation>
    </message>
</context>
<context>
    <name>worker</name>
    <message>
        <source>Could not load pdf document</source>
        <translation>PDF-Dokument konnte nicht geladen werden</translation>
    </message>
    <message>
        <source>Could not load image</source>
        <translation>Bild konnte nicht geladen werden</translation>
    </message>
    <message>
        <source>Image file format is not supported</source>
        <translation>Das Bildformat wird nicht unterstützt</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
</context>
</TS>
