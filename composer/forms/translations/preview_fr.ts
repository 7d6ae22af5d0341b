<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="fr_FR">
<context>
    <name>MainWindow</name>
    <message>
        <source>Quillforge</source>
        <translation>Quillforge</translation>
    </message>
    <message>
        <source>Source pages and images
 (drag &amp; drop to layout)</source>
        <translation>Pages sources et images
 (glisser-déposer dans la mise en page)</translation>
    </message>
    <message>
        <source>Add image / PDF</source>
        <translation>Ajouter image / PDF</translation>
    </message>
    <message>
        <source>Object Info</source>
        <translation>Infos objet</translation>
    </message>
    <message>
        <source>RGB 16Bit, ICC Profile embedded</source>
        <translation>RVB 16 bits, profil ICC intégré</translation>
    </message>
    <message>
        <source>Path:</source>
        <translation>Chemin :</translation>
    </message>
    <message>
        <source>Profile:</source>
        <translation>Profil :</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>Étiquette de texte</translation>
    </message>
    <message>
        <source>Rotate View</source>
        <translation>Pivoter la vue</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>Zoom arrière</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>Zoom avant</translation>
    </message>
    <message>
        <source>Zoom to page</source>
        <translation>Page entière</translation>
    </message>
    <message>
        <source>First Page</source>
        <translation>Première page</translation>
    </message>
    <message>
        <source>Previous Page</source>
        <translation>Page précédente</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>Précédente</translation>
    </message>
    <message>
        <source>Next Page</source>
        <translation>Page suivante</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Suivante</translation>
    </message>
    <message>
        <source>Last Page</source>
        <translation>Dernière page</translation>
    </message>
    <message>
        <source>Page 0 / 0</source>
        <translation>Page 0 / 0</translation>
    </message>
    <message>
        <source>Simulate Printer Colors</source>
        <translation>Simuler les couleurs de l’imprimante</translation>
    </message>
    <message>
        <source>Softproof</source>
        <translation>Épreuvage</translation>
    </message>
    <message>
        <source>X: </source>
        <translation>X : </translation>
    </message>
    <message>
        <source>Y: </source>
        <translation>Y : </translation>
    </message>
    <message>
        <source>Width: </source>
        <translation>Largeur : </translation>
    </message>
    <message>
        <source>Height: </source>
        <translation>Hauteur : </translation>
    </message>
    <message>
        <source>inch</source>
        <translation>pouce</translation>
    </message>
    <message>
        <source>Printer :</source>
        <translation>Imprimante :</translation>
    </message>
    <message>
        <source>Change Printer</source>
        <translation>Changer d’imprimante</translation>
    </message>
    <message>
        <source>Layout Settings:</source>
        <translation>Paramètres de mise en page :</translation>
    </message>
    <message>
        <source>Ranges:</source>
        <translation>Plages :</translation>
    </message>
    <message>
        <source>1-</source>
        <translation>1-</translation>
    </message>
    <message>
        <source>Flip Horizontally</source>
        <translation>Miroir horizontal</translation>
    </message>
    <message>
        <source>Print Pages:</source>
        <translation>Imprimer les pages :</translation>
    </message>
    <message>
        <source>Reverse Page Order</source>
        <translation>Inverser l’ordre
des pages</translation>
    </message>
    <message>
        <source>Show Print Settings</source>
        <translation>Afficher les paramètres d’impression</translation>
    </message>
    <message>
        <source>Print Job</source>
        <translation>Travail d’impression</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
    <message>
        <source>Measurement units</source>
        <translation>Unités de mesure</translation>
    </message>
    <message>
        <source>Print Settings</source>
        <translation>Paramètres d’impression</translation>
    </message>
    <message>
        <source>Printing Presets</source>
        <translation>Préréglages d’impression</translation>
    </message>
    <message>
        <source>New</source>
        <translation>Nouveau</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Rotate</source>
        <translation>Pivoter</translation>
    </message>
    <message>
        <source>rotate</source>
        <translation>pivoter</translation>
    </message>
    <message>
        <source>Ctrl+R</source>
        <translation>Ctrl+R</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>Bas</translation>
    </message>
    <message>
        <source>Ctrl+Down</source>
        <translation>Ctrl+Bas</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Haut</translation>
    </message>
    <message>
        <source>Ctrl+Up</source>
        <translation>Ctrl+Haut</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copier</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Coller</translation>
    </message>
    <message>
        <source>Fit to Page</source>
        <translation>Ajuster à la page</translation>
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
        <translation>Suppr</translation>
    </message>
    <message>
        <source>Center vertically</source>
        <translation>Centrer verticalement</translation>
    </message>
    <message>
        <source>Ctrl+Shift+C</source>
        <translation>Ctrl+Maj+C</translation>
    </message>
    <message>
        <source>Delete Page</source>
        <translation>Supprimer la page</translation>
    </message>
    <message>
        <source>To Front</source>
        <translation>Au premier plan</translation>
    </message>
    <message>
        <source>To Back</source>
        <translation>À l’arrière-plan</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Imprimer</translation>
    </message>
    <message>
        <source>Print document</source>
        <translation>Imprimer le document</translation>
    </message>
    <message>
        <source>Ctrl+P</source>
        <translation>Ctrl+P</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Exit without printing</source>
        <translation>Quitter sans imprimer</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>undo last action</source>
        <translation>annuler la dernière action</translation>
    </message>
    <message>
        <source>Print + Exit</source>
        <translation>Imprimer + Quitter</translation>
    </message>
    <message>
        <source>Print document and exit</source>
        <translation>Imprimer le document et quitter</translation>
    </message>
    <message>
        <source>cm</source>
        <translation>cm</translation>
    </message>
    <message>
        <source>Center horizontally</source>
        <translation>Centrer horizontalement</translation>
    </message>
    <message>
        <source>Original Scale</source>
        <translation>Taille d’origine</translation>
    </message>
    <message>
        <source>Delete All</source>
        <translation>Tout supprimer</translation>
    </message>
    <message>
        <source>Fill Page</source>
        <translation>Remplir la page</translation>
    </message>
    <message>
        <source>Resize to fill page</source>
        <translation>Redimensionner pour remplir la page</translation>
    </message>
    <message>
        <source>Screen color profile</source>
        <translation>Profil colorimétrique de l’écran</translation>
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
        <translation>Importation du fichier PDF  'abcdef'</translation>
    </message>
    <message>
        <source>Please choose:</source>
        <translation>Veuillez choisir :</translation>
    </message>
    <message>
        <source>Import pages</source>
        <translation>Importer les pages</translation>
    </message>
    <message>
        <source>to</source>
        <translation>à</translation>
    </message>
    <message>
        <source>Fit to document page size</source>
        <translation>Ajuster au format de page du document</translation>
    </message>
    <message>
        <source>Import size:</source>
        <translation>Taille d’importation :</translation>
    </message>
    <message>
        <source>Keep original size</source>
        <translation>Conserver la taille d’origine</translation>
    </message>
    <message>
        <source>Shrink to document page size</source>
        <translation>Réduire au format de page du document</translation>
    </message>
    <message>
        <source>Append pages to document</source>
        <translation>Ajouter les pages au document</translation>
    </message>
    <message>
        <source>Autorotate</source>
        <translation>Rotation automatique</translation>
    </message>
</context>
<context>
    <name>dialog_screenicc</name>
    <message>
        <source>Setup Screen Color Profile</source>
        <translation>Configurer le profil colorimétrique de l’écran</translation>
    </message>
    <message>
        <source>Select or load a color profile for your display</source>
        <translation>Choisissez ou chargez un profil colorimétrique pour votre écran</translation>
    </message>
    <message>
        <source>(empty)</source>
        <translation type="unfinished">(empty)</translation>
    </message>
    <message>
        <source>sRGB (standard)</source>
        <translation type="unfinished">sRGB (standard)</translation>
    </message>
    <message>
        <source>Profile Info:</source>
        <translation>Infos profil :</translation>
    </message>
    <message>
        <source> sRGB (standard display profile)</source>
        <translation> sRGB (profil d’écran standard)</translation>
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
        <translation>Nom du nouveau préréglage :</translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Édition</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Layout &amp;Wizard</source>
        <translation>&amp;Assistant de mise en page</translation>
    </message>
    <message>
        <source>Relayout &amp;1up</source>
        <translation>Réorganiser &amp;1 par page</translation>
    </message>
    <message>
        <source>Relayout &amp;2up</source>
        <translation>Réorganiser &amp;2 par page</translation>
    </message>
    <message>
        <source>Relayout &amp;4up</source>
        <translation>Réorganiser &amp;4 par page</translation>
    </message>
    <message>
        <source>Set screen ICC profile</source>
        <translation>Définir le profil ICC de l'écran</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Affichage</translation>
    </message>
    <message>
        <source>Show/Hide &amp;Rulers</source>
        <translation>Afficher/masquer les &amp;règles</translation>
    </message>
    <message>
        <source>&amp;Zoom in</source>
        <translation>&amp;Zoom avant</translation>
    </message>
    <message>
        <source>Zoom &amp;out</source>
        <translation>Zoom a&amp;rrière</translation>
    </message>
    <message>
        <source>Rotate</source>
        <translation>Pivoter</translation>
    </message>
    <message>
        <source>White &amp;background</source>
        <translation>&amp;Fond blanc</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Aide</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>À &amp;propos</translation>
    </message>
    <message>
        <source>All Pages</source>
        <translation>Toutes les pages</translation>
    </message>
    <message>
        <source>Odd Pages Only</source>
        <translation>Pages impaires seulement</translation>
    </message>
    <message>
        <source>Even Pages Only</source>
        <translation>Pages paires seulement</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Avertissement</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>Remarque</translation>
    </message>
    <message>
        <source>Composer</source>
        <translation>Composer</translation>
    </message>
    <message>
        <source>Job Composer</source>
        <translation>Composer de travaux</translation>
    </message>
    <message>
        <source>Print Job Composer</source>
        <translation>Composer de travaux d'impression</translation>
    </message>
    <message>
        <source>new document</source>
        <translation>nouveau document</translation>
    </message>
    <message>
        <source>Printer</source>
        <translation>Imprimante</translation>
    </message>
    <message>
        <source>Change Printer:</source>
        <translation>Changer d'imprimante :</translation>
    </message>
    <message>
        <source>Standard Settings</source>
        <translation>Réglages standard</translation>
    </message>
    <message>
        <source>You have applied changes to the output document. Exit without printing and discard changes?</source>
        <translation>Vous avez modifié le document de sortie. Quitter sans imprimer et abandonner les modifications ?</translation>
    </message>
    <message>
        <source>No printer has been setup yet! Please add your printer first using the setup program.</source>
        <translation>Aucune imprimante n'est encore configurée ! Ajoutez d'abord votre imprimante avec le programme de configuration.</translation>
    </message>
    <message>
        <source>Do you really want to delete the printjob and remove all objects?&lt;br&gt;Warning: This cannot be undone!</source>
        <translation>Voulez-vous vraiment supprimer le travail d'impression et retirer tous les objets ?&lt;br&gt;Attention : cette action est irréversible !</translation>
    </message>
    <message>
        <source>No printer configuration exists for the print queue '%1'.</source>
        <translation>Aucune configuration d'imprimante n'existe pour la file d'impression '%1'.</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>&lt;h3&gt;Preview and relayout your print job&lt;/h3&gt;&lt;ul&gt;&lt;li&gt; Press 'Print' or 'Cancel' to exit&lt;li&gt; Resize, crop, move, copy and paste the contents of each page.&lt;li&gt; Add or delete pages&lt;li&gt; Drag and drop source pages from the left to your page.&lt;/ul&gt;&lt;br&gt;</source>
        <translation>&lt;h3&gt;Prévisualiser et réorganiser votre travail d'impression&lt;/h3&gt;&lt;ul&gt;&lt;li&gt; 'Imprimer' ou 'Annuler' pour quitter&lt;li&gt; Redimensionner, rogner, déplacer, copier et coller le contenu de chaque page.&lt;li&gt; Ajouter ou supprimer des pages&lt;li&gt; Glisser-déposer les pages source de la gauche vers votre page.&lt;/ul&gt;&lt;br&gt;</translation>
    </message>
</context>
</TS>