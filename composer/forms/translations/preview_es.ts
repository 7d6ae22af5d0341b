<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="es_ES">
<context>
    <name>MainWindow</name>
    <message>
        <source>Quillforge</source>
        <translation>Quillforge</translation>
    </message>
    <message>
        <source>Source pages and images
 (drag &amp; drop to layout)</source>
        <translation>Páginas de origen e imágenes
 (arrastrar y soltar al diseño)</translation>
    </message>
    <message>
        <source>Add image / PDF</source>
        <translation>Añadir imagen / PDF</translation>
    </message>
    <message>
        <source>Object Info</source>
        <translation>Información del objeto</translation>
    </message>
    <message>
        <source>RGB 16Bit, ICC Profile embedded</source>
        <translation>RGB 16 bits, perfil ICC incrustado</translation>
    </message>
    <message>
        <source>Path:</source>
        <translation>Ruta:</translation>
    </message>
    <message>
        <source>Profile:</source>
        <translation>Perfil:</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>Etiqueta de texto</translation>
    </message>
    <message>
        <source>Rotate View</source>
        <translation>Rotar vista</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>Alejar</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>Acercar</translation>
    </message>
    <message>
        <source>Zoom to page</source>
        <translation>Ajustar a la página</translation>
    </message>
    <message>
        <source>First Page</source>
        <translation>Primera página</translation>
    </message>
    <message>
        <source>Previous Page</source>
        <translation>Página anterior</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>Anterior</translation>
    </message>
    <message>
        <source>Next Page</source>
        <translation>Página siguiente</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Siguiente</translation>
    </message>
    <message>
        <source>Last Page</source>
        <translation>Última página</translation>
    </message>
    <message>
        <source>Page 0 / 0</source>
        <translation>Página 0 / 0</translation>
    </message>
    <message>
        <source>Simulate Printer Colors</source>
        <translation>Simular colores de impresora</translation>
    </message>
    <message>
        <source>Softproof</source>
        <translation>Prueba en pantalla</translation>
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
        <translation>Ancho: </translation>
    </message>
    <message>
        <source>Height: </source>
        <translation>Alto: </translation>
    </message>
    <message>
        <source>inch</source>
        <translation>pulgada</translation>
    </message>
    <message>
        <source>Printer :</source>
        <translation>Impresora:</translation>
    </message>
    <message>
        <source>Change Printer</source>
        <translation>Cambiar impresora</translation>
    </message>
    <message>
        <source>Layout Settings:</source>
        <translation>Ajustes de diseño:</translation>
    </message>
    <message>
        <source>Ranges:</source>
        <translation>Rangos:</translation>
    </message>
    <message>
        <source>1-</source>
        <translation>1-</translation>
    </message>
    <message>
        <source>Flip Horizontally</source>
        <translation>Voltear horizontalmente</translation>
    </message>
    <message>
        <source>Print Pages:</source>
        <translation>Imprimir páginas:</translation>
    </message>
    <message>
        <source>Reverse Page Order</source>
        <translation>Invertir orden 
de páginas</translation>
    </message>
    <message>
        <source>Show Print Settings</source>
        <translation>Mostrar ajustes de impresión</translation>
    </message>
    <message>
        <source>Print Job</source>
        <translation>Trabajo de impresión</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Ajustes</translation>
    </message>
    <message>
        <source>Measurement units</source>
        <translation>Unidades de medida</translation>
    </message>
    <message>
        <source>Print Settings</source>
        <translation>Ajustes de impresión</translation>
    </message>
    <message>
        <source>Printing Presets</source>
        <translation>Preajustes de impresión</translation>
    </message>
    <message>
        <source>New</source>
        <translation>Nuevo</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Eliminar</translation>
    </message>
    <message>
        <source>Rotate</source>
        <translation>Rotar</translation>
    </message>
    <message>
        <source>rotate</source>
        <translation>rotar</translation>
    </message>
    <message>
        <source>Ctrl+R</source>
        <translation>Ctrl+R</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>Abajo</translation>
    </message>
    <message>
        <source>Ctrl+Down</source>
        <translation>Ctrl+Abajo</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Arriba</translation>
    </message>
    <message>
        <source>Ctrl+Up</source>
        <translation>Ctrl+Arriba</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copiar</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Pegar</translation>
    </message>
    <message>
        <source>Fit to Page</source>
        <translation>Ajustar a la página</translation>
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
        <translation>Suprimir</translation>
    </message>
    <message>
        <source>Center vertically</source>
        <translation>Centrar verticalmente</translation>
    </message>
    <message>
        <source>Ctrl+Shift+C</source>
        <translation>Ctrl+Mayúsculas+C</translation>
    </message>
    <message>
        <source>Delete Page</source>
        <translation>Eliminar página</translation>
    </message>
    <message>
        <source>To Front</source>
        <translation>Traer al frente</translation>
    </message>
    <message>
        <source>To Back</source>
        <translation>Enviar al fondo</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Imprimir</translation>
    </message>
    <message>
        <source>Print document</source>
        <translation>Imprimir documento</translation>
    </message>
    <message>
        <source>Ctrl+P</source>
        <translation>Ctrl+P</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Exit without printing</source>
        <translation>Salir sin imprimir</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Deshacer</translation>
    </message>
    <message>
        <source>undo last action</source>
        <translation>deshacer la última acción</translation>
    </message>
    <message>
        <source>Print + Exit</source>
        <translation>Imprimir + Salir</translation>
    </message>
    <message>
        <source>Print document and exit</source>
        <translation>Imprimir documento y salir</translation>
    </message>
    <message>
        <source>cm</source>
        <translation>cm</translation>
    </message>
    <message>
        <source>Center horizontally</source>
        <translation>Centrar horizontalmente</translation>
    </message>
    <message>
        <source>Original Scale</source>
        <translation>Tamaño original</translation>
    </message>
    <message>
        <source>Delete All</source>
        <translation>Eliminar todo</translation>
    </message>
    <message>
        <source>Fill Page</source>
        <translation>Llenar página</translation>
    </message>
    <message>
        <source>Resize to fill page</source>
        <translation>Redimensionar para llenar la página</translation>
    </message>
    <message>
        <source>Screen color profile</source>
        <translation>Perfil de color de pantalla</translation>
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
        <translation>Importando el archivo PDF 'abcdef'</translation>
    </message>
    <message>
        <source>Please choose:</source>
        <translation>Elija:</translation>
    </message>
    <message>
        <source>Import pages</source>
        <translation>Importar páginas</translation>
    </message>
    <message>
        <source>to</source>
        <translation>a</translation>
    </message>
    <message>
        <source>Fit to document page size</source>
        <translation>Ajustar al tamaño de página del documento</translation>
    </message>
    <message>
        <source>Import size:</source>
        <translation>Tamaño de importación:</translation>
    </message>
    <message>
        <source>Keep original size</source>
        <translation>Mantener el tamaño original</translation>
    </message>
    <message>
        <source>Shrink to document page size</source>
        <translation>Reducir al tamaño de página del documento</translation>
    </message>
    <message>
        <source>Append pages to document</source>
        <translation>Añadir páginas al documento</translation>
    </message>
    <message>
        <source>Autorotate</source>
        <translation>Rotación automática</translation>
    </message>
</context>
<context>
    <name>dialog_screenicc</name>
    <message>
        <source>Setup Screen Color Profile</source>
        <translation>Configurar perfil de color de pantalla</translation>
    </message>
    <message>
        <source>Select or load a color profile for your display</source>
        <translation>Seleccione o cargue un perfil de color para su pantalla</translation>
    </message>
    <message>
        <source>(empty)</source>
        <translation type="unfinished">(empty)</translation>
    </message>
    <message>
        <source>sRGB (standard)</source>
        <translation>sRGB (estándar)</translation>
    </message>
    <message>
        <source>Profile Info:</source>
        <translation>Información del perfil:</translation>
    </message>
    <message>
        <source> sRGB (standard display profile)</source>
        <translation> sRGB (perfil de pantalla estándar)</translation>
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
        <translation>Introduzca el nombre del nuevo preajuste:</translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Editar</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Deshacer</translation>
    </message>
    <message>
        <source>Layout &amp;Wizard</source>
        <translation>&amp;Asistente de diseño</translation>
    </message>
    <message>
        <source>Relayout &amp;1up</source>
        <translation>Reorganizar &amp;1 por página</translation>
    </message>
    <message>
        <source>Relayout &amp;2up</source>
        <translation>Reorganizar &amp;2 por página</translation>
    </message>
    <message>
        <source>Relayout &amp;4up</source>
        <translation>Reorganizar &amp;4 por página</translation>
    </message>
    <message>
        <source>Set screen ICC profile</source>
        <translation>Definir perfil ICC de pantalla</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ver</translation>
    </message>
    <message>
        <source>Show/Hide &amp;Rulers</source>
        <translation>Mostrar/ocultar &amp;reglas</translation>
    </message>
    <message>
        <source>&amp;Zoom in</source>
        <translation>&amp;Acercar</translation>
    </message>
    <message>
        <source>Zoom &amp;out</source>
        <translation>A&amp;lejar</translation>
    </message>
    <message>
        <source>Rotate</source>
        <translation>Rotar</translation>
    </message>
    <message>
        <source>White &amp;background</source>
        <translation>&amp;Fondo blanco</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>A&amp;yuda</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>Acerca &amp;de</translation>
    </message>
    <message>
        <source>All Pages</source>
        <translation>Todas las páginas</translation>
    </message>
    <message>
        <source>Odd Pages Only</source>
        <translation>Solo páginas impares</translation>
    </message>
    <message>
        <source>Even Pages Only</source>
        <translation>Solo páginas pares</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Advertencia</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>Aviso</translation>
    </message>
    <message>
        <source>Composer</source>
        <translation>Composer</translation>
    </message>
    <message>
        <source>Job Composer</source>
        <translation>Compositor de trabajos</translation>
    </message>
    <message>
        <source>Print Job Composer</source>
        <translation>Compositor de trabajos de impresión</translation>
    </message>
    <message>
        <source>new document</source>
        <translation>documento nuevo</translation>
    </message>
    <message>
        <source>Printer</source>
        <translation>Impresora</translation>
    </message>
    <message>
        <source>Change Printer:</source>
        <translation>Cambiar impresora:</translation>
    </message>
    <message>
        <source>Standard Settings</source>
        <translation>Ajustes estándar</translation>
    </message>
    <message>
        <source>You have applied changes to the output document. Exit without printing and discard changes?</source>
        <translation>Ha modificado el documento de salida. ¿Salir sin imprimir y descartar los cambios?</translation>
    </message>
    <message>
        <source>No printer has been setup yet! Please add your printer first using the setup program.</source>
        <translation>¡Todavía no hay ninguna impresora configurada! Añada primero su impresora con el programa de configuración.</translation>
    </message>
    <message>
        <source>Do you really want to delete the printjob and remove all objects?&lt;br&gt;Warning: This cannot be undone!</source>
        <translation>¿Realmente desea eliminar el trabajo de impresión y quitar todos los objetos?&lt;br&gt;Advertencia: ¡No se puede deshacer!</translation>
    </message>
    <message>
        <source>No printer configuration exists for the print queue '%1'.</source>
        <translation>No existe ninguna configuración de impresora para la cola de impresión '%1'.</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Versión %1</translation>
    </message>
    <message>
        <source>&lt;h3&gt;Preview and relayout your print job&lt;/h3&gt;&lt;ul&gt;&lt;li&gt; Press 'Print' or 'Cancel' to exit&lt;li&gt; Resize, crop, move, copy and paste the contents of each page.&lt;li&gt; Add or delete pages&lt;li&gt; Drag and drop source pages from the left to your page.&lt;/ul&gt;&lt;br&gt;</source>
        <translation>&lt;h3&gt;Previsualice y reorganice su trabajo de impresión&lt;/h3&gt;&lt;ul&gt;&lt;li&gt; Pulse 'Imprimir' o 'Cancelar' para salir&lt;li&gt; Cambie el tamaño, recorte, mueva, copie y pegue el contenido de cada página.&lt;li&gt; Añada o elimine páginas&lt;li&gt; Arrastre las páginas de origen desde la izquierda a su página.&lt;/ul&gt;&lt;br&gt;</translation>
    </message>
</context>
</TS>