<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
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
        <translation>Définir le profil ICC de l&apos;écran</translation>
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
        <translation>Composer de travaux d&apos;impression</translation>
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
        <translation>Changer d&apos;imprimante :</translation>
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
        <translation>Aucune imprimante n&apos;est encore configurée ! Ajoutez d&apos;abord votre imprimante avec le programme de configuration.</translation>
    </message>
    <message>
        <source>Do you really want to delete the printjob and remove all objects?&lt;br&gt;Warning: This cannot be undone!</source>
        <translation>Voulez-vous vraiment supprimer le travail d&apos;impression et retirer tous les objets ?&lt;br&gt;Attention : cette action est irréversible !</translation>
    </message>
    <message>
        <source>No printer configuration exists for the print queue &apos;%1&apos;.</source>
        <translation>Aucune configuration d&apos;imprimante n&apos;existe pour la file d&apos;impression &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>&lt;h3&gt;Preview and relayout your print job&lt;/h3&gt;&lt;ul&gt;&lt;li&gt; Press &apos;Print&apos; or &apos;Cancel&apos; to exit&lt;li&gt; Resize, crop, move, copy and paste the contents of each page.&lt;li&gt; Add or delete pages&lt;li&gt; Drag and drop source pages from the left to your page.&lt;/ul&gt;&lt;br&gt;</source>
        <translation>&lt;h3&gt;Prévisualiser et réorganiser votre travail d&apos;impression&lt;/h3&gt;&lt;ul&gt;&lt;li&gt; &apos;Imprimer&apos; ou &apos;Annuler&apos; pour quitter&lt;li&gt; Redimensionner, rogner, déplacer, copier et coller le contenu de chaque page.&lt;li&gt; Ajouter ou supprimer des pages&lt;li&gt; Glisser-déposer les pages source de la gauche vers votre page.&lt;/ul&gt;&lt;br&gt;</translation>
    </message>
    <message>
        <source>Attention:</source>
        <translation>Attention :</translation>
    </message>
    <message>
        <source>You have chosen an incomplete media profile without color data!
This profile should only be used for printing color charts!</source>
        <translation>Vous avez choisi un profil de support incomplet, sans données de couleur !
Ce profil ne doit servir qu’à imprimer des mires de couleur !</translation>
    </message>
    <message>
        <source>Bright Cyan
Usage</source>
        <translation>Usage du
cyan clair</translation>
    </message>
    <message>
        <source>Bright Inks
Usage</source>
        <translation>Usage des
encres claires</translation>
    </message>
    <message>
        <source>Attention! </source>
        <translation>Attention ! </translation>
    </message>
    <message>
        <source>Width </source>
        <translation>Largeur </translation>
    </message>
    <message>
        <source>and </source>
        <translation>et </translation>
    </message>
    <message>
        <source>Height </source>
        <translation>Hauteur </translation>
    </message>
    <message>
        <source>are </source>
        <translation>sont trop grandes </translation>
    </message>
    <message>
        <source>is </source>
        <translation>est trop grande </translation>
    </message>
    <message>
        <source>too big and </source>
        <translation>et </translation>
    </message>
    <message>
        <source>will be </source>
        <comment>plural</comment>
        <translation>seront ajustées </translation>
    </message>
    <message>
        <source>will be </source>
        <comment>singular</comment>
        <translation>sera ajustée </translation>
    </message>
    <message>
        <source>adjusted!</source>
        <translation>!</translation>
    </message>
    <message>
        <source>Margin is reduced so that the image fits on the page!</source>
        <translation>La marge est réduite pour que l’image tienne sur la page !</translation>
    </message>
    <message>
        <source>Importing document</source>
        <translation>Importation du document</translation>
    </message>
    <message>
        <source>with </source>
        <translation>de </translation>
    </message>
    <message>
        <source> pages</source>
        <translation> pages</translation>
    </message>
    <message>
        <source>RGB colorspace was set, but document is 100% CMYK</source>
        <translation>L’espace colorimétrique RVB est choisi, mais le document est 100 % CMJN</translation>
    </message>
    <message>
        <source>CMYK colorspace was set, but document is 100% RGB</source>
        <translation>L’espace colorimétrique CMJN est choisi, mais le document est 100 % RVB</translation>
    </message>
    <message>
        <source>RGB colorspace was set, but document also contains CMYK colors</source>
        <translation>L’espace colorimétrique RVB est choisi, mais le document contient aussi des couleurs CMJN</translation>
    </message>
    <message>
        <source>CMYK colorspace was set, but document also contains RGB colors</source>
        <translation>L’espace colorimétrique CMJN est choisi, mais le document contient aussi des couleurs RVB</translation>
    </message>
    <message>
        <source>&lt;br&gt;&lt;br&gt;If you are printing from Adobe Reader, please enable the option &quot;Let printer determine colors&quot; in the the print dialog -&gt; button &quot;Advanced&quot;</source>
        <translation>&lt;br&gt;&lt;br&gt;Si vous imprimez depuis Adobe Reader, activez l’option « Laisser l’imprimante gérer les couleurs » dans la boîte d’impression, bouton « Options avancées »</translation>
    </message>
    <message>
        <source>Importing file: </source>
        <translation>Importation du fichier : </translation>
    </message>
    <message>
        <source>Page cannot be removed as there must be at least one page left.</source>
        <translation>La page ne peut pas être supprimée : il doit rester au moins une page.</translation>
    </message>
    <message>
        <source>(max. %L1)</source>
        <translation>(max. %L1)</translation>
    </message>
    <message>
        <source>inches</source>
        <translation>pouces</translation>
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
        <translation>pouce</translation>
    </message>
    <message>
        <source>No pages are available or selected for printing</source>
        <translation>Aucune page n’est disponible ou sélectionnée pour l’impression</translation>
    </message>
    <message>
        <source>The layout file could not be written</source>
        <translation>Le fichier de mise en page n’a pas pu être écrit</translation>
    </message>
    <message>
        <source>The selected screen color profile could not be loaded!</source>
        <translation>Le profil d’écran choisi n’a pas pu être chargé !</translation>
    </message>
    <message>
        <source>sRGB standard screen profile</source>
        <translation>Profil d’écran sRVB standard</translation>
    </message>
    <message>
        <source>(empty)</source>
        <translation>(vide)</translation>
    </message>
    <message>
        <source>Grayscale</source>
        <translation>Niveaux de gris</translation>
    </message>
    <message>
        <source>Show Print Settings</source>
        <translation>Afficher les paramètres d’impression</translation>
    </message>
    <message>
        <source>Hide Print Settings</source>
        <translation>Masquer les paramètres d’impression</translation>
    </message>
    <message>
        <source>New Preset</source>
        <translation>Nouveau préréglage</translation>
    </message>
    <message>
        <source>Attention!</source>
        <translation>Attention !</translation>
    </message>
    <message>
        <source>Do you really want to delete the printing preset &apos;%1&apos;?</source>
        <translation>Voulez-vous vraiment supprimer le préréglage d’impression &apos;%1&apos; ?</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>ICC Name</source>
        <translation>Nom ICC</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Taille</translation>
    </message>
    <message>
        <source>Document</source>
        <translation>Document</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>Page</translation>
    </message>
    <message>
        <source>PrintJob</source>
        <translation>Tâche d’impression</translation>
    </message>
    <message>
        <source>ICC Profile</source>
        <translation>Profil ICC</translation>
    </message>
    <message>
        <source>Color Space</source>
        <translation>Espace colorimétrique</translation>
    </message>
    <message>
        <source>Page %1 / %2</source>
        <translation>Page %1 / %2</translation>
    </message>
    <message>
        <source>Maximum printable size for page is: %L1 x %L2 %3</source>
        <translation>Taille imprimable maximale de la page : %L1 x %L2 %3</translation>
    </message>
    <message>
        <source>Preset %1</source>
        <translation>Préréglage %1</translation>
    </message>
    <message>
        <source>empty</source>
        <translation>vide</translation>
    </message>
    <message>
        <source>Quillforge - Printing Error</source>
        <translation>Quillforge - Erreur d’impression</translation>
    </message>
    <message>
        <source>Printing failed - Error=%1
%2</source>
        <translation>L’impression a échoué - Erreur=%1
%2</translation>
    </message>
    <message>
        <source>The margin leaves no room for the pictures in the cells. The layout stays as it is.</source>
        <translation>La marge ne laisse aucune place aux images dans les cellules. La mise en page reste inchangée.</translation>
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
        <translation>Profil&#xa0;:</translation>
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
        <translation>X&#xa0;: </translation>
    </message>
    <message>
        <source>Y: </source>
        <translation>Y&#xa0;: </translation>
    </message>
    <message>
        <source>Width: </source>
        <translation>Largeur&#xa0;: </translation>
    </message>
    <message>
        <source>Height: </source>
        <translation>Hauteur&#xa0;: </translation>
    </message>
    <message>
        <source>inch</source>
        <translation>pouce</translation>
    </message>
    <message>
        <source>Printer :</source>
        <translation>Imprimante&#xa0;:</translation>
    </message>
    <message>
        <source>Change Printer</source>
        <translation>Changer d’imprimante</translation>
    </message>
    <message>
        <source>Layout Settings:</source>
        <translation>Paramètres de mise en page&#xa0;:</translation>
    </message>
    <message>
        <source>Ranges:</source>
        <translation>Plages&#xa0;:</translation>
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
        <translation>Imprimer les pages&#xa0;:</translation>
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
    <name>ProfilePrefs</name>
    <message>
        <source>Dialog</source>
        <translation>Profils d’imprimante</translation>
    </message>
    <message>
        <source>Printer Profiles</source>
        <translation>Profils d’imprimante</translation>
    </message>
    <message>
        <source>Printer: Canon Pixma</source>
        <translation>Imprimante : Canon Pixma</translation>
    </message>
    <message>
        <source>Choose Profile:</source>
        <translation>Choisir un profil :</translation>
    </message>
    <message>
        <source>New Profile</source>
        <translation>Nouveau profil</translation>
    </message>
    <message>
        <source>Delete profile</source>
        <translation>Supprimer le profil</translation>
    </message>
    <message>
        <source>Rename profile</source>
        <translation>Renommer le profil</translation>
    </message>
    <message>
        <source>Print color chart</source>
        <translation>Imprimer la mire de couleurs</translation>
    </message>
    <message>
        <source>Import profile data...</source>
        <translation>Importer des données de profil...</translation>
    </message>
    <message>
        <source>Verify settings</source>
        <translation>Vérifier les paramètres</translation>
    </message>
    <message>
        <source>Export ICC softproof profile</source>
        <translation>Exporter le profil ICC d’épreuvage</translation>
    </message>
    <message>
        <source>Color Spaces</source>
        <translation>Espaces colorimétriques</translation>
    </message>
    <message>
        <source>Installed color spaces:</source>
        <translation>Espaces colorimétriques installés :</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>New Color Space</source>
        <translation>Nouvel espace colorimétrique</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Aide</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Tintwell Profiles</source>
        <translation>Profils Tintwell</translation>
    </message>
    <message>
        <source>Error: %1 failed (error code %2).</source>
        <translation>Erreur : échec de %1 (code d’erreur %2).</translation>
    </message>
    <message>
        <source>Profile Files (*.icc *.profile *.*)</source>
        <translation>Fichiers de profil (*.icc *.profile *.*)</translation>
    </message>
    <message>
        <source>Profiles (*.icc)</source>
        <translation>Profils (*.icc)</translation>
    </message>
    <message>
        <source>Saving ICC profile...</source>
        <translation>Enregistrement du profil ICC...</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Interrompre</translation>
    </message>
    <message>
        <source>Error: the ICC profile could not be written to &apos;%1&apos; (error code %2).</source>
        <translation>Erreur : le profil ICC n’a pas pu être écrit dans &apos;%1&apos; (code d’erreur %2).</translation>
    </message>
</context>
<context>
    <name>QGraphicsScene</name>
    <message>
        <source>ToFront</source>
        <translation>Au premier plan</translation>
    </message>
    <message>
        <source>ToBack</source>
        <translation>À l’arrière-plan</translation>
    </message>
    <message>
        <source>MoveUp</source>
        <translation>Avancer d’un plan</translation>
    </message>
    <message>
        <source>MoveDown</source>
        <translation>Reculer d’un plan</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Supprimer</translation>
    </message>
</context>
<context>
    <name>addColorSpace</name>
    <message>
        <source>Dialog</source>
        <translation>Ajouter un espace colorimétrique</translation>
    </message>
    <message>
        <source>Add new color space</source>
        <translation>Ajouter un nouvel espace colorimétrique</translation>
    </message>
    <message>
        <source>ICC file path:</source>
        <translation>Chemin du fichier ICC :</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>Étiquette de texte</translation>
    </message>
    <message>
        <source>Color space type:</source>
        <translation>Type d’espace colorimétrique :</translation>
    </message>
    <message>
        <source>Internal profile name:</source>
        <translation>Nom interne du profil :</translation>
    </message>
    <message>
        <source>Enter color space name:</source>
        <translation>Nom de l’espace colorimétrique :</translation>
    </message>
    <message>
        <source>Rename profile</source>
        <translation>Renommer le profil</translation>
    </message>
    <message>
        <source>New profile Name:</source>
        <translation>Nouveau nom du profil :</translation>
    </message>
</context>
<context>
    <name>cartridge_colors</name>
    <message>
        <source>Red</source>
        <translation>Rouge</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Vert</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Bleu</translation>
    </message>
    <message>
        <source>White</source>
        <translation>Blanc</translation>
    </message>
    <message>
        <source>Black</source>
        <translation>Noir</translation>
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
        <translation>Jaune</translation>
    </message>
    <message>
        <source>Light Cyan</source>
        <translation>Cyan clair</translation>
    </message>
    <message>
        <source>Light Magenta</source>
        <translation>Magenta clair</translation>
    </message>
    <message>
        <source>Light Yellow</source>
        <translation>Jaune clair</translation>
    </message>
    <message>
        <source>Grey</source>
        <translation>Gris</translation>
    </message>
    <message>
        <source>Light Grey</source>
        <translation>Gris clair</translation>
    </message>
    <message>
        <source>Very Light Grey</source>
        <translation>Gris très clair</translation>
    </message>
    <message>
        <source>Orange</source>
        <translation>Orange</translation>
    </message>
    <message>
        <source>Empty</source>
        <translation>Vide</translation>
    </message>
    <message>
        <source>Chroma</source>
        <translation>Optimiseur de brillance</translation>
    </message>
    <message>
        <source>Light Blue</source>
        <translation>Bleu clair</translation>
    </message>
    <message>
        <source>Photo Black</source>
        <translation>Noir photo</translation>
    </message>
    <message>
        <source>Matte Black</source>
        <translation>Noir mat</translation>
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
        <translation>Paramètres de l’imprimante</translation>
    </message>
    <message>
        <source>activate Screen Printing Mode</source>
        <translation>Activer le mode sérigraphie</translation>
    </message>
    <message>
        <source>Ink Saturation (Screen Printing)</source>
        <translation>Saturation d’encre (sérigraphie)</translation>
    </message>
    <message>
        <source>min</source>
        <translation>min</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>Étiquette de texte</translation>
    </message>
    <message>
        <source>max</source>
        <translation>max</translation>
    </message>
    <message>
        <source>multi-black</source>
        <translation>multi-noir</translation>
    </message>
    <message>
        <source>Black</source>
        <translation>Noir</translation>
    </message>
    <message>
        <source>PBk</source>
        <translation>PBk</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Jaune</translation>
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
        <translation>Tramage :</translation>
    </message>
    <message>
        <source>Halftone-Shape:</source>
        <translation>Forme :</translation>
    </message>
    <message>
        <source>Presets:</source>
        <translation>Jeux :</translation>
    </message>
    <message>
        <source>LPI</source>
        <translation>LPI</translation>
    </message>
    <message>
        <source>Angle</source>
        <translation>Angle</translation>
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
        <translation>Page test</translation>
    </message>
    <message>
        <source>Adjust Dot Gain</source>
        <translation>Engraissement</translation>
    </message>
    <message>
        <source>Separate Ink Limits:</source>
        <translation>Limites d’encre séparées :</translation>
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
        <translation>Cyan :</translation>
    </message>
    <message>
        <source>Magenta:</source>
        <translation>Magenta :</translation>
    </message>
    <message>
        <source>100%</source>
        <translation>100%</translation>
    </message>
    <message>
        <source>Yellow:</source>
        <translation>Jaune :</translation>
    </message>
    <message>
        <source>Overprint
borderless</source>
        <translation>Débord
sans marges</translation>
    </message>
    <message>
        <source>Minimum
Drop Size</source>
        <translation>Taille de
goutte min.</translation>
    </message>
    <message>
        <source>(Increase with blurred print)</source>
        <translation>(à augmenter si l’impression est floue)</translation>
    </message>
    <message>
        <source>Autorotate on Roll Paper</source>
        <translation>Rotation auto. sur papier rouleau</translation>
    </message>
    <message>
        <source>      Roll Width</source>
        <translation>      Largeur du rouleau</translation>
    </message>
    <message>
        <source>cm</source>
        <translation>cm</translation>
    </message>
    <message>
        <source>Print Length Correction</source>
        <translation>Correction de la longueur</translation>
    </message>
    <message>
        <source>%</source>
        <translation>%</translation>
    </message>
    <message>
        <source>Page Width Correction</source>
        <translation>Correction de la largeur</translation>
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
        <translation>Mode :</translation>
    </message>
    <message>
        <source>White Intensity (bright colors)</source>
        <translation>Intensité du blanc (couleurs claires)</translation>
    </message>
    <message>
        <source>White Intensity (dark colors)</source>
        <translation>Intensité du blanc (couleurs foncées)</translation>
    </message>
    <message>
        <source>White Threshold</source>
        <translation>Seuil du blanc</translation>
    </message>
    <message>
        <source>Grow / Shrink White Layer (1/10 mm)</source>
        <translation>Agrandir / réduire la couche blanche (1/10 mm)</translation>
    </message>
    <message>
        <source>shrink</source>
        <translation>réduire</translation>
    </message>
    <message>
        <source>grow</source>
        <translation>agrandir</translation>
    </message>
    <message>
        <source>White on top</source>
        <translation>Blanc dessus</translation>
    </message>
    <message>
        <source>Cartridges with white ink:</source>
        <translation>Cartouches d’encre blanche :</translation>
    </message>
    <message>
        <source>Intent:</source>
        <translation>Rendu :</translation>
    </message>
    <message>
        <source>Colorspace:</source>
        <translation>Espace couleur :</translation>
    </message>
    <message>
        <source>automatic selection</source>
        <translation>Automatique</translation>
    </message>
    <message>
        <source>Ref.Light:</source>
        <translation>Illuminant :</translation>
    </message>
    <message>
        <source>DTP Std.</source>
        <translation>Standard PAO</translation>
    </message>
    <message>
        <source>D80</source>
        <translation>D80</translation>
    </message>
    <message>
        <source>Gamut:</source>
        <translation>Gamut :</translation>
    </message>
    <message>
        <source>Shadows:</source>
        <translation>Ombres :</translation>
    </message>
    <message>
        <source>dark</source>
        <translation>sombre</translation>
    </message>
    <message>
        <source>bright</source>
        <translation>clair</translation>
    </message>
    <message>
        <source>Quality:</source>
        <translation>Qualité :</translation>
    </message>
    <message>
        <source>Media Type:</source>
        <translation>Type de support :</translation>
    </message>
    <message>
        <source>Raster:</source>
        <translation>Trame :</translation>
    </message>
    <message>
        <source>Module:</source>
        <translation>Module :</translation>
    </message>
    <message>
        <source>Brightness:</source>
        <translation>Luminosité :</translation>
    </message>
    <message>
        <source>Contrast:</source>
        <translation>Contraste :</translation>
    </message>
    <message>
        <source>low</source>
        <translation>faible</translation>
    </message>
    <message>
        <source>high</source>
        <translation>élevé</translation>
    </message>
    <message>
        <source>Intensity:</source>
        <translation>Intensité :</translation>
    </message>
    <message>
        <source>0%</source>
        <translation>0%</translation>
    </message>
    <message>
        <source>Individual Color Correction:</source>
        <translation>Correction individuelle des couleurs :</translation>
    </message>
    <message>
        <source>Black:</source>
        <translation>Noir :</translation>
    </message>
    <message>
        <source>UCR</source>
        <translation>UCR</translation>
    </message>
    <message>
        <source>MaxInk</source>
        <translation>Encre max.</translation>
    </message>
    <message>
        <source>Bright Inks Usage:</source>
        <translation>Usage des encres claires :</translation>
    </message>
    <message>
        <source>Bright Magenta Usage:</source>
        <translation>Usage du magenta clair :</translation>
    </message>
    <message>
        <source>Color Balance:</source>
        <translation>Balance des couleurs :</translation>
    </message>
    <message>
        <source>yellow</source>
        <translation>jaune</translation>
    </message>
    <message>
        <source>+0</source>
        <translation>+0</translation>
    </message>
    <message>
        <source>blue</source>
        <translation>bleu</translation>
    </message>
    <message>
        <source>green</source>
        <translation>vert</translation>
    </message>
    <message>
        <source>red</source>
        <translation>rouge</translation>
    </message>
    <message>
        <source>Main</source>
        <translation>Général</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>Couleur</translation>
    </message>
    <message>
        <source>Color Balance</source>
        <translation>Balance des couleurs</translation>
    </message>
    <message>
        <source>Color Correction</source>
        <translation>Correction des couleurs</translation>
    </message>
    <message>
        <source>Ink</source>
        <translation>Encre</translation>
    </message>
    <message>
        <source>Screen Printing</source>
        <translation>Sérigraphie</translation>
    </message>
    <message>
        <source>DTF</source>
        <translation>DTF</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Options</translation>
    </message>
</context>
<context>
    <name>dialog_ECM_profiling</name>
    <message>
        <source>Dialog</source>
        <translation>Profilage de l’imprimante</translation>
    </message>
    <message>
        <source>Printer Profiling</source>
        <translation>Profilage de l’imprimante</translation>
    </message>
    <message>
        <source>Profile Printer</source>
        <translation>Profiler l’imprimante</translation>
    </message>
    <message>
        <source>a) Farbchart für druckereigene Meßtechnik</source>
        <translation>a) Mire pour le système de mesure de l’imprimante</translation>
    </message>
    <message>
        <source>Chart drucken</source>
        <translation>Imprimer la mire</translation>
    </message>
    <message>
        <source>Chart messen</source>
        <translation>Mesurer la mire</translation>
    </message>
    <message>
        <source>drucken + messen</source>
        <translation>imprimer + mesurer</translation>
    </message>
    <message>
        <source>Zur Farbmessung des Druckers wird ein Farbchart gedruckt, der direkt im Anschluß oder später mit der Farbmeßtechnik des Druckers automatisch eingemessen wird. Aus den Meßwerten wird ein Farbprofil generiert. Die Größe des Charts beträgt mindestens DIN A3.
Wählen Sie bitte, ob der Chart nur gedruckt oder zusätzlich direkt eingemessen werden soll. Sie können den gedruckten Chart auch später separat messen.</source>
        <translation>Pour mesurer les couleurs de l’imprimante, une mire est imprimée puis mesurée automatiquement par le système de mesure de l’imprimante, aussitôt ou plus tard. Un profil de couleur est calculé à partir des mesures. La mire mesure au moins A3.
Choisissez si la mire doit seulement être imprimée ou aussi être mesurée aussitôt. Vous pouvez aussi mesurer la mire imprimée plus tard.</translation>
    </message>
    <message>
        <source>b) Farbchart für einen Profilierungsdienst</source>
        <translation>b) Mire pour un service de profilage</translation>
    </message>
    <message>
        <source>Der Morvaly-Profilierungsdienst erstellt das Farbprofil aus einem besonderen Farbchart im Format DIN A4, den Sie drucken und einsenden. Die Farbmeßtechnik des Druckers wird dabei nicht verwendet.</source>
        <translation>Le service de profilage Morvaly calcule le profil de couleur à partir d’une mire spéciale au format A4, que vous imprimez et envoyez. Le système de mesure de l’imprimante n’est pas utilisé.</translation>
    </message>
    <message>
        <source>Color Accuracy</source>
        <translation>Précision des couleurs</translation>
    </message>
    <message>
        <source> Farbprofil verifizieren</source>
        <translation> Vérifier le profil de couleur</translation>
    </message>
    <message>
        <source>Testchart drucken</source>
        <translation>Imprimer la mire de test</translation>
    </message>
    <message>
        <source>Testchart messen</source>
        <translation>Mesurer la mire de test</translation>
    </message>
    <message>
        <source>Wie bei der Farbeinmessung wird zur Überprüfung der Farbgenauigkeit ein Farbchart gedruckt, jedoch unter Berücksichtigung der erfolgten Farbeinmessung.
Dieser Test-Chart wird nachgemessen und dabei die Qualität und Farbgenauigkeit beurteilt.
Die Mindestgröße des Papiers für den Chartdruck beträgt DIN A3.</source>
        <translation>Comme pour la mesure des couleurs, une mire est imprimée pour vérifier la précision des couleurs, cette fois en tenant compte de la mesure effectuée.
Cette mire de test est mesurée à nouveau pour juger de la qualité et de la précision des couleurs.
Le papier de la mire doit mesurer au moins A3.</translation>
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
        <translation>Le format de page a changé. Choisissez comment réorganiser les objets des pages.</translation>
    </message>
    <message>
        <source>Do not rearrange objects</source>
        <translation>Ne pas réorganiser les objets</translation>
    </message>
    <message>
        <source>Resize and reposition objects</source>
        <translation>Redimensionner et replacer les objets</translation>
    </message>
    <message>
        <source>Rebuild document from source pages</source>
        <translation>Reconstruire le document à partir des pages source</translation>
    </message>
    <message>
        <source>New Custom Page Size:</source>
        <translation>Nouveau format personnalisé :</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Largeur :</translation>
    </message>
    <message>
        <source>(up to 8.00 inches)</source>
        <translation>(jusqu’à 8,00 pouces)</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Hauteur :</translation>
    </message>
    <message>
        <source>(up to 12.00 inches)</source>
        <translation>(jusqu’à 12,00 pouces)</translation>
    </message>
    <message>
        <source>Minimum Borders:</source>
        <translation>Marges minimales :</translation>
    </message>
    <message>
        <source>Left:</source>
        <translation>Gauche :</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>Étiquette de texte</translation>
    </message>
    <message>
        <source>Right:</source>
        <translation>Droite :</translation>
    </message>
    <message>
        <source>Top:</source>
        <translation>Haut :</translation>
    </message>
    <message>
        <source>Bottom:</source>
        <translation>Bas :</translation>
    </message>
    <message>
        <source>Unit:</source>
        <translation>Unité :</translation>
    </message>
    <message>
        <source>cm</source>
        <translation>cm</translation>
    </message>
    <message>
        <source>inch</source>
        <translation>pouce</translation>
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
        <translation>Importation du fichier PDF  &apos;abcdef&apos;</translation>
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
        <translation>(vide)</translation>
    </message>
    <message>
        <source>sRGB (standard)</source>
        <translation>sRGB (standard)</translation>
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
    <name>inch</name>
    <message>
        <source>inch</source>
        <translation>pouce</translation>
    </message>
</context>
<context>
    <name>inkframe</name>
    <message>
        <source>Black</source>
        <translation>Noir</translation>
    </message>
    <message>
        <source>Photo Black</source>
        <translation>Noir photo</translation>
    </message>
    <message>
        <source>Grey</source>
        <translation>Gris</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Jaune</translation>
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
        <translation>Magenta clair</translation>
    </message>
    <message>
        <source>Light Cyan</source>
        <translation>Cyan clair</translation>
    </message>
    <message>
        <source>Light Yellow</source>
        <translation>Jaune clair</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Rouge</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Bleu</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Vert</translation>
    </message>
    <message>
        <source>Optimizer</source>
        <translation>Optimiseur</translation>
    </message>
    <message>
        <source>Light Grey</source>
        <translation>Gris clair</translation>
    </message>
    <message>
        <source>Orange</source>
        <translation>Orange</translation>
    </message>
    <message>
        <source>Violet</source>
        <translation>Violet</translation>
    </message>
    <message>
        <source>Pigment Black</source>
        <translation>Noir pigmenté</translation>
    </message>
    <message>
        <source>Matte Black</source>
        <translation>Noir mat</translation>
    </message>
    <message>
        <source>Glossy Black</source>
        <translation>Noir brillant</translation>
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
        <translation>Disposer en miniatures</translation>
    </message>
    <message>
        <source>Layout images as thumbnails with n columns on page</source>
        <translation>Disposer les images en miniatures sur n colonnes par page</translation>
    </message>
    <message>
        <source>cm</source>
        <translation>cm</translation>
    </message>
    <message>
        <source>Columns</source>
        <translation>Colonnes</translation>
    </message>
    <message>
        <source>Margin</source>
        <translation>Marge</translation>
    </message>
    <message>
        <source>Layout with Size</source>
        <translation>Disposer à taille fixe</translation>
    </message>
    <message>
        <source>Presets:</source>
        <translation>Préréglages :</translation>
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
        <translation>Enregistrer dans le préréglage choisi</translation>
    </message>
    <message>
        <source>Image size:</source>
        <translation>Taille de l’image :</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Largeur :</translation>
    </message>
    <message>
        <source>cm   </source>
        <translation>cm   </translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Hauteur :</translation>
    </message>
    <message>
        <source> Maximum printable size is 123,0 x 123,0 cm</source>
        <translation> Taille imprimable maximale : 123,0 x 123,0 cm</translation>
    </message>
    <message>
        <source>Layout options:</source>
        <translation>Options de disposition :</translation>
    </message>
    <message>
        <source>crop to fit</source>
        <translation>rogner pour ajuster</translation>
    </message>
    <message>
        <source>rotate to fit</source>
        <translation>pivoter pour ajuster</translation>
    </message>
    <message>
        <source>Margins:</source>
        <translation>Marges :</translation>
    </message>
</context>
<context>
    <name>myIOCommand</name>
    <message>
        <source>cancelling...</source>
        <translation>Annulation...</translation>
    </message>
</context>
<context>
    <name>newProfileDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Nouveau profil</translation>
    </message>
    <message>
        <source>&lt;b&gt;Create new profile&lt;/b&gt;</source>
        <translation>&lt;b&gt;Créer un nouveau profil&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Profile base settings:</source>
        <translation>Paramètres de base du profil :</translation>
    </message>
    <message>
        <source>Cartridge:</source>
        <translation>Cartouche :</translation>
    </message>
    <message>
        <source>Type of Paper:</source>
        <translation>Type de papier :</translation>
    </message>
    <message>
        <source>Print Quality:</source>
        <translation>Qualité d’impression :</translation>
    </message>
    <message>
        <source>Select print settings like media type and print quality
Switch color management off in the printer settings:
Epson drivers: Color Management &quot;Off (No Color Adjustment)&quot;
Canon drivers: Color Mode &quot;None&quot;</source>
        <translation>Choisissez les paramètres d’impression comme le type de support et la qualité.
Désactivez la gestion des couleurs dans les paramètres de l’imprimante :
Pilotes Epson : gestion des couleurs « Désactivée (pas de réglage des couleurs) »
Pilotes Canon : mode couleur « Aucun »</translation>
    </message>
    <message>
        <source>Printer Settings</source>
        <translation>Paramètres de l’imprimante</translation>
    </message>
    <message>
        <source>ICM Method:</source>
        <translation>Méthode ICM :</translation>
    </message>
    <message>
        <source>Borderless:</source>
        <translation>Sans marges :</translation>
    </message>
    <message>
        <source>Paper Size:</source>
        <translation>Format du papier :</translation>
    </message>
    <message>
        <source>Input Bin:</source>
        <translation>Source papier :</translation>
    </message>
    <message>
        <source>Set ink saturation limit:</source>
        <translation>Définir la limite d’encre :</translation>
    </message>
    <message>
        <source>To determine the maximum ink saturation for this paper print the ink limit test row with increasing ink saturation and choose the most saturated field without ink bleeding.</source>
        <translation>Pour déterminer la saturation d’encre maximale de ce papier, imprimez la rangée de test à saturation croissante et choisissez le champ le plus saturé sans bavure d’encre.</translation>
    </message>
    <message>
        <source>Print ink limit test row</source>
        <translation>Imprimer la rangée de test de limite d’encre</translation>
    </message>
    <message>
        <source>Set ink saturation limit to:</source>
        <translation>Fixer la limite d’encre à :</translation>
    </message>
    <message>
        <source>Enter fields for new color profile</source>
        <translation>Informations sur le nouveau profil couleur</translation>
    </message>
    <message>
        <source>Please enter the following fields to identify your unique profile:</source>
        <translation>Remplissez les champs suivants pour identifier votre profil :</translation>
    </message>
    <message>
        <source>New profile name:</source>
        <translation>Nom du nouveau profil :</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>Nom d’utilisateur :</translation>
    </message>
    <message>
        <source>Paper manufacturer:</source>
        <translation>Fabricant du papier :</translation>
    </message>
    <message>
        <source>Paper product name:</source>
        <translation>Nom du papier :</translation>
    </message>
    <message>
        <source>Ink manufacturer:</source>
        <translation>Fabricant de l’encre :</translation>
    </message>
    <message>
        <source>Ink product name:</source>
        <translation>Nom de l’encre :</translation>
    </message>
    <message>
        <source>New Profile - Base data</source>
        <translation>Nouveau profil – données de base</translation>
    </message>
    <message>
        <source>Please check your profile data:</source>
        <translation>Vérifiez les données du profil :</translation>
    </message>
    <message>
        <source>my profile</source>
        <translation>mon profil</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>Étiquette de texte</translation>
    </message>
    <message>
        <source>Ink saturation limit:</source>
        <translation>Limite d’encre :</translation>
    </message>
    <message>
        <source>Paper class:</source>
        <translation>Classe de papier :</translation>
    </message>
    <message>
        <source>Print quality:</source>
        <translation>Qualité d’impression :</translation>
    </message>
    <message>
        <source>&lt;b&gt;Please note:&lt;/b&gt; You can reuse the sheet where the ink limit row was printed for printing a color chart - insert it upside down to print on the blank part.</source>
        <translation>&lt;b&gt;Remarque :&lt;/b&gt; vous pouvez réutiliser la feuille de la rangée de test pour imprimer une mire de couleurs – insérez-la tête-bêche pour imprimer sur la partie vierge.</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Aide</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Précédent</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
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
    <name>new_profile_wizard</name>
    <message>
        <source>Error: the new profile could not be created (%1: %2)</source>
        <translation>Erreur : le nouveau profil n’a pas pu être créé (%1 : %2)</translation>
    </message>
</context>
<context>
    <name>printChart</name>
    <message>
        <source>Dialog</source>
        <translation>Imprimer la mire de couleurs</translation>
    </message>
    <message>
        <source>Profil-Farbchart drucken NAME</source>
        <translation>Imprimer la mire de profil NAME</translation>
    </message>
    <message>
        <source>Printer:</source>
        <translation>Imprimante :</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>Étiquette de texte</translation>
    </message>
    <message>
        <source>Paper Type:</source>
        <translation>Type de papier :</translation>
    </message>
    <message>
        <source>Quality:</source>
        <translation>Qualité :</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>Nom d’utilisateur :</translation>
    </message>
    <message>
        <source>Email:</source>
        <translation>E-mail :</translation>
    </message>
    <message>
        <source>Ordernr:</source>
        <translation>N° de commande :</translation>
    </message>
    <message>
        <source>Papierzufuhr:</source>
        <translation>Source papier :</translation>
    </message>
    <message>
        <source>Chart-Type:</source>
        <translation>Type de mire :</translation>
    </message>
    <message>
        <source>Proof/Corvex Profile
(hohe Genauigkeit - geringere Flexibilität)</source>
        <translation>Profil épreuve/Corvex
(haute précision - moins de souplesse)</translation>
    </message>
    <message>
        <source>Universal-Profile
(alle Regelmöglichkeiten)</source>
        <translation>Profil universel
(tous les réglages possibles)</translation>
    </message>
    <message>
        <source>Schwarzweißfoto-Profil
(Farbchart optimiert für Graustufendruck)</source>
        <translation>Profil photo noir et blanc
(mire optimisée pour l’impression en niveaux de gris)</translation>
    </message>
    <message>
        <source>Linearization Chart (experimental)</source>
        <translation>Mire de linéarisation (expérimentale)</translation>
    </message>
    <message>
        <source>print chart</source>
        <translation>imprimer la mire</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>annuler</translation>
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
        <translation>Choisissez une file d’impression et un format de papier pour votre tâche :</translation>
    </message>
    <message>
        <source>Print queue:</source>
        <translation>File d’impression :</translation>
    </message>
    <message>
        <source>Start with paper size:</source>
        <translation>Commencer avec le format :</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Largeur :</translation>
    </message>
    <message>
        <source>(up to 8.00 inches)</source>
        <translation>(jusqu’à 8,00 pouces)</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Hauteur :</translation>
    </message>
    <message>
        <source>(up to 12.00 inches)</source>
        <translation>(jusqu’à 12,00 pouces)</translation>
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
        <translation>Imprimante :</translation>
    </message>
    <message>
        <source>Printing Page: -/-</source>
        <translation>Impression de la page : -/-</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>État :</translation>
    </message>
    <message>
        <source> Open Spooler Window </source>
        <translation> Ouvrir la file d’attente </translation>
    </message>
    <message>
        <source>  Cancel Print Job  </source>
        <translation>  Annuler l’impression  </translation>
    </message>
    <message>
        <source>Printer supply levels</source>
        <translation>Niveaux des consommables</translation>
    </message>
    <message>
        <source>Close Print Progress Window</source>
        <translation>Fermer la fenêtre de progression</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>En pause</translation>
    </message>
    <message>
        <source>Deleting</source>
        <translation>Suppression</translation>
    </message>
    <message>
        <source>Paper jam</source>
        <translation>Bourrage papier</translation>
    </message>
    <message>
        <source>Out of paper</source>
        <translation>Plus de papier</translation>
    </message>
    <message>
        <source>Cover open</source>
        <translation>Capot ouvert</translation>
    </message>
    <message>
        <source>Manual feed expected</source>
        <translation>Alimentation manuelle attendue</translation>
    </message>
    <message>
        <source>Supplies low</source>
        <translation>Consommables bas</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>En attente</translation>
    </message>
    <message>
        <source>Printing</source>
        <translation>Impression</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Hors ligne</translation>
    </message>
    <message>
        <source>Printing finished</source>
        <translation>Impression terminée</translation>
    </message>
    <message>
        <source>Job deleted</source>
        <translation>Tâche supprimée</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>Terminé</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Annulé</translation>
    </message>
    <message>
        <source>Processing</source>
        <translation>Traitement</translation>
    </message>
    <message>
        <source>Spooling page %1/%2</source>
        <translation>Envoi de la page %1/%2</translation>
    </message>
    <message>
        <source>ERROR: printing failed!</source>
        <translation>ERREUR : l’impression a échoué !</translation>
    </message>
    <message>
        <source>Preparing to print</source>
        <translation>Préparation de l’impression</translation>
    </message>
    <message>
        <source>Job: &apos;</source>
        <translation>Tâche : &apos;</translation>
    </message>
    <message>
        <source>Quillforge Composer</source>
        <translation>Quillforge Composer</translation>
    </message>
    <message>
        <source>Do you really want to cancel the print job?</source>
        <translation>Voulez-vous vraiment annuler la tâche d’impression ?</translation>
    </message>
    <message>
        <source>Quillforge Print Job Preview</source>
        <translation>Aperçu d’impression Quillforge</translation>
    </message>
    <message>
        <source>The document has not yet been completely sent to the spooler - do you want to cancel the print job?</source>
        <translation>Le document n’a pas encore été entièrement envoyé à la file d’attente – voulez-vous annuler la tâche d’impression ?</translation>
    </message>
</context>
<context>
    <name>profile_charts</name>
    <message>
        <source>Printing color chart completed
</source>
        <translation>Impression de la mire de couleurs terminée
</translation>
    </message>
    <message>
        <source>Error!
The color chart could not be scanned!
If the Chart looks correct, please try to scan it again.</source>
        <translation>Erreur !
La mire de couleurs n’a pas pu être lue !
Si la mire semble correcte, recommencez la lecture.</translation>
    </message>
    <message>
        <source>Error: printing failed - wrong settings?</source>
        <translation>Erreur : l’impression a échoué - paramètres incorrects ?</translation>
    </message>
    <message>
        <source>Error when scanning! (paper jam, bad paper,.. ?)</source>
        <translation>Erreur de lecture ! (bourrage, papier inadapté... ?)</translation>
    </message>
    <message>
        <source>Error: communication to printer failed</source>
        <translation>Erreur : la communication avec l’imprimante a échoué</translation>
    </message>
    <message>
        <source>Error: procedure was cancelled</source>
        <translation>Erreur : opération annulée</translation>
    </message>
    <message>
        <source>Internal error!</source>
        <translation>Erreur interne !</translation>
    </message>
    <message>
        <source>Error: communication protocol failure</source>
        <translation>Erreur : défaut du protocole de communication</translation>
    </message>
    <message>
        <source>Error: no connection to printer</source>
        <translation>Erreur : pas de connexion à l’imprimante</translation>
    </message>
    <message>
        <source>Error: could not connect to printer via USB port</source>
        <translation>Erreur : connexion impossible à l’imprimante par le port USB</translation>
    </message>
    <message>
        <source>Error: procedure was cancelled!</source>
        <translation>Erreur : opération annulée !</translation>
    </message>
    <message>
        <source>Error: unknown (%1)</source>
        <translation>Erreur : inconnue (%1)</translation>
    </message>
    <message>
        <source>Error: the measured data could not be loaded into the profile (%1)</source>
        <translation>Erreur : les mesures n’ont pas pu être chargées dans le profil (%1)</translation>
    </message>
    <message>
        <source>The Chart was measured successfully and a profile was created.
Do you want to save a copy of the profile?</source>
        <translation>La mire a été mesurée et un profil a été créé.
Voulez-vous enregistrer une copie du profil ?</translation>
    </message>
    <message>
        <source>Save profile copy</source>
        <translation>Enregistrer une copie</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Non</translation>
    </message>
    <message>
        <source>The evaluation chart was measured successfully and a report was created.
Do you want to save a copy of the report?</source>
        <translation>La mire de contrôle a été mesurée et un rapport a été créé.
Voulez-vous enregistrer une copie du rapport ?</translation>
    </message>
    <message>
        <source>Save+view report</source>
        <translation>Enregistrer + afficher</translation>
    </message>
    <message>
        <source>View only</source>
        <translation>Afficher seulement</translation>
    </message>
    <message>
        <source>Save Profile</source>
        <translation>Enregistrer le profil</translation>
    </message>
    <message>
        <source>Files (*.html)</source>
        <translation>Fichiers (*.html)</translation>
    </message>
    <message>
        <source>The Chart data could not be saved to the selected destination.
Do you want to retry with a different location?</source>
        <translation>Les données de la mire n’ont pas pu être enregistrées à l’emplacement choisi.
Voulez-vous réessayer à un autre emplacement ?</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Réessayer</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>progress</name>
    <message>
        <source>Progress Window</source>
        <translation>Progression</translation>
    </message>
    <message>
        <source>Print Saturation test bar</source>
        <translation>Impression de la barre de test de saturation</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>Étiquette de texte</translation>
    </message>
    <message>
        <source>24%</source>
        <translation>24%</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>screentestpage</name>
    <message>
        <source>Dialog</source>
        <translation>Page de test sérigraphie</translation>
    </message>
    <message>
        <source>Screen Printing Test Page</source>
        <translation>Page de test sérigraphie</translation>
    </message>
    <message>
        <source>Test Page Type</source>
        <translation>Type de page de test</translation>
    </message>
    <message>
        <source>Ink Saturation</source>
        <translation>Saturation d’encre</translation>
    </message>
    <message>
        <source>Calibration</source>
        <translation>Étalonnage</translation>
    </message>
    <message>
        <source>Screen Printing Settings</source>
        <translation>Paramètres de sérigraphie</translation>
    </message>
    <message>
        <source>Media Type</source>
        <translation>Type de support</translation>
    </message>
    <message>
        <source>Print Quality</source>
        <translation>Qualité d’impression</translation>
    </message>
    <message>
        <source>Multi Black Cartridges</source>
        <translation>Plusieurs cartouches noires</translation>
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
        <translation>Angle</translation>
    </message>
    <message>
        <source>Shape</source>
        <translation>Forme du point</translation>
    </message>
    <message>
        <source>Test Page Options</source>
        <translation>Options de la page de test</translation>
    </message>
    <message>
        <source>Maximum Ink Saturation</source>
        <translation>Saturation d’encre maximale</translation>
    </message>
    <message>
        <source>Comparison Screen LPI</source>
        <translation>Trame de comparaison (lpi)</translation>
    </message>
    <message>
        <source>Paper Source</source>
        <translation>Source papier</translation>
    </message>
    <message>
        <source>Not Used 1</source>
        <translation>Inutilisé 1</translation>
    </message>
    <message>
        <source>Not Used 2</source>
        <translation>Inutilisé 2</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Aide</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Précédent</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>screentestpage_class</name>
    <message>
        <source>Creating Test Page</source>
        <translation>Création de la page de test</translation>
    </message>
    <message>
        <source>Error: procedure was cancelled</source>
        <translation>Erreur : opération annulée</translation>
    </message>
    <message>
        <source>Error: process execution failed</source>
        <translation>Erreur : l’exécution a échoué</translation>
    </message>
</context>
<context>
    <name>settings_file</name>
    <message>
        <source>The settings could not be saved.</source>
        <translation>Les paramètres n’ont pas pu être enregistrés.</translation>
    </message>
    <message>
        <source>The file %1 was kept as it was.</source>
        <translation>Le fichier %1 est resté inchangé.</translation>
    </message>
</context>
<context>
    <name>worker</name>
    <message>
        <source>Could not load pdf document</source>
        <translation>Impossible de charger le document PDF</translation>
    </message>
    <message>
        <source>Could not load image</source>
        <translation>Impossible de charger l’image</translation>
    </message>
    <message>
        <source>Image file format is not supported</source>
        <translation>Ce format d’image n’est pas pris en charge</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
</context>
</TS>
