<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:import href="base.xsl"/>
  <xsl:template match="slide[@barcode = 'K0002']"><overridden id="{@barcode}"/></xsl:template>
</xsl:stylesheet>
